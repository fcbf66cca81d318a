// The delay proxy that stands for a distant link in the round-trip benchmark: bytes pass
// whole, no sooner than the link allows, and every connection is counted.
#include "support/delay_proxy.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/local_server.h"

namespace lanhe {
namespace {

using namespace std::chrono_literals;
using lanhe::testing::DelayProxy;

constexpr auto ROUND_TRIP = 100ms;

TEST(DelayProxy, ARequestOnANewConnectionTakesTwoRoundTripsAndArrivesWhole) {
    const std::string big(1 << 20, 'x');
    test::LocalServer server;
    server.handlers().Post("/echo", [](const httplib::Request& request, httplib::Response& reply) {
        reply.set_content(request.body, "text/plain");
    });
    server.start();
    DelayProxy proxy("127.0.0.1", server.port(), ROUND_TRIP);
    ASSERT_TRUE(proxy.ready());
    ASSERT_NE(proxy.port(), server.port());

    for (int i = 0; i < 2; ++i) {
        httplib::Client client("127.0.0.1", proxy.port());
        const auto start = DelayProxy::Clock::now();
        const auto reply = client.Post("/echo", big, "text/plain");
        ASSERT_TRUE(reply);
        // The handshake's round trip, then the request's.
        EXPECT_GE(DelayProxy::Clock::now() - start, 2 * ROUND_TRIP);
        EXPECT_EQ(reply->body, big);
    }
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(proxy.connections(), 2);
    EXPECT_EQ(proxy.accept_times().size(), 2u);
}

TEST(DelayProxy, StopsWithConnectionsStillOpen) {
    test::LocalServer server;
    server.start();
    DelayProxy proxy("127.0.0.1", server.port(), ROUND_TRIP);
    httplib::Client client("127.0.0.1", proxy.port());
    client.set_connection_timeout(2s);
    ASSERT_TRUE(client.Get("/nothing"));  // a 404, but an answer
    const int idle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(proxy.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Accepted, so that its relay is running when the proxy stops.
    for (int i = 0; i < 1000 && proxy.connections() < 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(proxy.connections(), 2);
    proxy.stop();
    char byte;
    const ssize_t got = recv(idle, &byte, 1, 0);
    EXPECT_EQ(got, 0) << std::strerror(errno);  // the proxy closed it
    close(idle);
}

TEST(DelayProxy, ATargetThatIsGoneClosesTheConnection) {
    int port = 0;
    {
        test::LocalServer gone;
        gone.start();
        port = gone.port();
    }
    DelayProxy proxy("127.0.0.1", port, ROUND_TRIP);
    httplib::Client client("127.0.0.1", proxy.port());
    EXPECT_FALSE(client.Get("/"));
    EXPECT_EQ(proxy.connections(), 1);
}

}  // namespace
}  // namespace lanhe
