/*
 * Builds a small certificate chain in memory with OpenSSL and returns it as PEM text.
 * make_certificates() makes two keys, signs a CA certificate with its own key, then signs a server
 * certificate with the CA's key. new_certificate() fills the fields both share, add_extension()
 * adds what sets them apart, and signing comes last because the signature covers everything set
 * before it.
 */
#include "certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace sandbox {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// EC keys: made in a millisecond, so the sandbox is ready at once.
Key make_key() {
    return Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

// The issuer matters for extensions computed from a certificate: "hash" is taken from the
// subject's public key, "keyid:always" from the issuer's key identifier. For the CA both arguments
// are the same certificate.
bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not it was added.
    X509_EXTENSION_free(extension);
    return added;
}

bool set_serial(X509* certificate) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // Clears the top bit so that the serial is positive as a DER integer and stays within 16
    // bytes: 0xF3 becomes 0x73.
    bytes[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
    const bool set = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    return set;
}

Certificate new_certificate(EVP_PKEY* key, const char* common_name) {
    Certificate certificate(X509_new(), X509_free);
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    if (!set_serial(certificate.get())) return Certificate(nullptr, X509_free);
    // Valid from an hour ago, so a clock slightly behind still accepts it, until seven days
    // (604800 seconds) from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7L * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("lanhe-sandbox"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    return certificate;
}

std::string to_pem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own memory, so the text is copied before BIO_free.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

std::string to_pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

}  // namespace

Certificates make_certificates() {
    Key ca_key = make_key();
    Key server_key = make_key();
    if (!ca_key || !server_key) return {};

    Certificate ca = new_certificate(ca_key.get(), "lanhe-sandbox throw-away CA");
    if (!ca) return {};
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    // The && chain stops at the first failure, so a certificate lacking an extension is never
    // signed. The key identifier has to be in the CA before the server certificate refers to it.
    // X509_sign returns the signature's size, hence the test for more than zero.
    bool ok = add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") &&
              add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
              add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
              X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0;

    Certificate server = new_certificate(server_key.get(), "127.0.0.1");
    if (!ok || !server) return {};
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    ok =
        add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") &&
        add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
        add_extension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
        add_extension(server.get(), ca.get(), NID_subject_key_identifier, "hash") &&
        add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") &&
        X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0;
    if (!ok) return {};

    const std::string ca_pem = to_pem(ca.get());
    // The server's own certificate comes first and its issuer after it, the order in which TLS
    // expects a chain.
    return {ca_pem, to_pem(server.get()) + ca_pem, to_pem(server_key.get())};
}

}  // namespace sandbox
