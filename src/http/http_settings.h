#pragma once
// Process-wide network settings, set once at start from the configuration (and by tests).
#include <string>

namespace lanhe {

// How long a request may take to connect, how long a response may send nothing at all, and
// how long the whole exchange may last (a server trickling a byte a second never goes silent).
struct TransferLimits {
    long connect_ms;
    long idle_s;
    long total_s = 120;
};

// An extra CA bundle (a PEM file) trusted besides the system's certificates; empty for the
// system's alone. Certificates and host names are verified either way.
void set_ca_file(const std::string& path);
std::string ca_file();

// The limits of the main request routine: 30 s to connect, 60 s of silence, 120 s in all. A
// long poll that the service holds for about 25 s stays well inside them.
TransferLimits inet_limits();

// Tests shorten those limits instead of waiting them out; reset_inet_limits() restores them.
void set_inet_limits_for_tests(TransferLimits limits);
void reset_inet_limits();

}  // namespace lanhe
