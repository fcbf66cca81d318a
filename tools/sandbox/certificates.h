#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost,
// made afresh at every start so that no key outlives the sandbox.
#include <string>

namespace sandbox {

struct Certificates {
    std::string ca_pem;          // the CA certificate, for the client's ca_file
    std::string server_pem;      // the server certificate followed by the CA certificate
    std::string server_key_pem;  // the server's private key
};

// Empty members when OpenSSL fails.
Certificates make_certificates();

}  // namespace sandbox
