/*
 * Makes the sockets on which the fake hosts listen, letting the kernel choose the port.
 */
#include "support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanhe::test {

int bound_loopback_socket(int& port) {
    const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bound < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0 here, so bind picks a free port and getsockname writes that choice back
    // into address.
    if (::bind(bound, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(bound);
        return -1;
    }
    port = ntohs(address.sin_port);
    return bound;
}

}  // namespace lanhe::test
