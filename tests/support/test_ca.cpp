/*
 * Makes an authority certificate and a server certificate signed by it, both on P-256 keys, and
 * writes the authority's PEM to a file that clients can be pointed at. The constructor's order
 * matters: the authority's key and certificate must exist before the server certificate can be
 * signed. A failed key, extension or signature throws std::runtime_error.
 */
#include "support/test_ca.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "support/temp_folder.h"

namespace lanhe::test {
namespace {

EVP_PKEY* make_key() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key) throw std::runtime_error("cannot make a test key");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    // "hash" digests the public key of `cert`, and "keyid" copies the issuer's subject key
    // identifier, so the context needs both certificates.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(cert, extension, -1))
        throw std::runtime_error("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by `issuer_key` (itself when `issuer` is null).
X509* make_certificate(const char* common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                       long serial) {
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Starts an hour back, so that a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // Without an issuer the certificate names itself, so its subject must be set before this
    // point.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_authority_key_identifier, "keyid");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Signed last, since the signature covers the names, key, dates and extensions.
    if (!X509_sign(cert, issuer_key, EVP_sha256()))
        throw std::runtime_error("cannot sign a test certificate");
    return cert;
}

std::string pem_of(X509* cert) {
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    // Copied before BIO_free, which releases the buffer that `data` points into.
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    return pem;
}

}  // namespace

const TestCa& TestCa::instance() {
    // Built on the first call, and once even when several threads make that call together.
    static const TestCa ca;
    return ca;
}

TestCa::TestCa() {
    ca_key_ = make_key();
    ca_cert_ = make_certificate("Lanhe Test CA", ca_key_, nullptr, ca_key_, 1);
    server_key_ = make_key();
    server_cert_ = make_certificate("localhost", server_key_, ca_cert_, ca_key_, 2);
    ca_pem_ = pem_of(ca_cert_);
    folder_ = made_temp_folder("lanhe-test-ca", "the test CA");
    ca_file_ = folder_ + "/ca.pem";
    std::ofstream(ca_file_, std::ios::binary) << ca_pem_;
}

TestCa::~TestCa() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    X509_free(server_cert_);
    EVP_PKEY_free(server_key_);
    X509_free(ca_cert_);
    EVP_PKEY_free(ca_key_);
}

}  // namespace lanhe::test
