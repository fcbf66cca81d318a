#pragma once
// Why a request got no answer, in the terms a user can act on: the network or host cannot be
// reached, the secure connection could not be set up, or the service took too long.
namespace lanhe {

enum class NetworkFailure {
    none,           // the request was answered
    no_connection,  // no route, no name, refused: nothing to talk to
    tls,            // connected, but the secure connection failed (certificate, handshake)
    time_out,       // the connection or the answer took longer than allowed
    no_answer,      // connected, but the answer broke off or never came
};

}  // namespace lanhe
