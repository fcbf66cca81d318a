/*
 * Builds a TLS server context from a PEM chain and its key; if either fails to load, context_
 * stays null, so users of get() have to test for that.
 */
#include "tls_context.h"

#include <openssl/pem.h>

namespace sandbox {

namespace {

bool load_chain(SSL_CTX* context, const std::string& chain_pem) {
    BIO* bio = BIO_new_mem_buf(chain_pem.data(), static_cast<int>(chain_pem.size()));
    X509* leaf = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The context takes its own reference, so the leaf is freed below in either case. It has to
    // come first in the PEM text, ahead of its issuers.
    bool ok = leaf && SSL_CTX_use_certificate(context, leaf) == 1;
    X509_free(leaf);
    while (ok) {
        X509* issuer = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!issuer) break;
        // add0 hands the issuer over to the context, so it is freed here only when that failed;
        // otherwise it would be released twice.
        ok = SSL_CTX_add0_chain_cert(context, issuer) == 1;
        if (!ok) X509_free(issuer);
    }
    BIO_free(bio);
    return ok;
}

bool load_key(SSL_CTX* context, const std::string& key_pem) {
    BIO* bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    // The key is compared with the certificate already in the context, so load_chain has to run
    // first.
    const bool ok =
        key && SSL_CTX_use_PrivateKey(context, key) == 1 && SSL_CTX_check_private_key(context) == 1;
    EVP_PKEY_free(key);
    BIO_free(bio);
    return ok;
}

}  // namespace

TlsContext::TlsContext(const Certificates& certificates) {
    if (certificates.server_pem.empty()) return;
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_) return;
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    if (!load_chain(context_, certificates.server_pem) ||
        !load_key(context_, certificates.server_key_pem)) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
}

TlsContext::~TlsContext() {
    if (context_) SSL_CTX_free(context_);
}

}  // namespace sandbox
