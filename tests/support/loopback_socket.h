#pragma once
// A TCP socket of the test's own on the loopback, for the fake hosts.

namespace lanhe::test {

// A socket bound to a free port on 127.0.0.1, not yet listening, and that port; -1 when the
// system gives none.
int bound_loopback_socket(int& port);

}  // namespace lanhe::test
