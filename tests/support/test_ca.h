#pragma once
// A throw-away certificate authority for tests, made once per test process, with a server
// certificate it signed for 127.0.0.1 and localhost. Clients trust it through the CA file
// (for the program: HttpSettings{.ca_file = TestCa::instance().ca_file()}).
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace lanhe::test {

class TestCa {
public:
    static const TestCa& instance();

    // A PEM file holding the CA certificate, in a temporary folder removed at exit.
    const std::string& ca_file() const { return ca_file_; }
    const std::string& ca_pem() const { return ca_pem_; }

    // Owned by the CA object; valid for the life of the process.
    X509* server_certificate() const { return server_cert_; }
    EVP_PKEY* server_key() const { return server_key_; }

    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

private:
    TestCa();

    EVP_PKEY* ca_key_ = nullptr;
    X509* ca_cert_ = nullptr;
    EVP_PKEY* server_key_ = nullptr;
    X509* server_cert_ = nullptr;
    std::string folder_;
    std::string ca_file_;
    std::string ca_pem_;
};

}  // namespace lanhe::test
