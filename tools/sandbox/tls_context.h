#pragma once
// The server side TLS context that every HTTPS listener shares.
#include <openssl/ssl.h>

#include "certificates.h"

namespace sandbox {

class TlsContext {
public:
    explicit TlsContext(const Certificates& certificates);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
    SSL_CTX* get() const { return context_; }  // null when the certificates did not load

private:
    SSL_CTX* context_ = nullptr;
};

}  // namespace sandbox
