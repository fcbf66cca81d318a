// The connection string: shown with its password masked, completed with the till's limits,
// and an unreadable one refused without a word of what it held; the pauses between tries.
#include <gtest/gtest.h>

#include "chain/chain_backoff.h"
#include "chain/chain_connection.h"

namespace lanhe {
namespace {

using std::chrono::milliseconds;

TEST(ChainConnection, ThePasswordIsMaskedInEitherForm) {
    const struct {
        const char* connection;
        const char* shown;
    } cases[] = {
        {"host=hq.example port=5432 user=till1 password=s3cret sslmode=verify-full",
         "user='till1' password=*** host='hq.example' port='5432' sslmode='verify-full'"},
        {"postgresql://till1:s3cret@hq.example/chain?sslmode=verify-full",
         "user='till1' password=*** dbname='chain' host='hq.example' sslmode='verify-full'"},
        {"host=hq.example", "host='hq.example'"},
        {"host=hq password='s3cret", "(unreadable)"},
    };
    for (const auto& c : cases) EXPECT_EQ(masked_connection(c.connection), c.shown);
}

TEST(ChainConnection, TheTillsLimitsAreAddedAndTheShopsOwnWin) {
    const ChainLimits limits{std::chrono::seconds(7), milliseconds(2500)};
    const auto plain = till_connection_string("host=hq password=it's", limits);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.value(),
              "password='it\\'s' host='hq' sslmode='verify-full' connect_timeout=7 "
              "options='-c statement_timeout=2500'");
    const auto own = till_connection_string(
        "host=hq connect_timeout=3 sslmode=disable options='-c statement_timeout=9000'", limits);
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value(),
              "connect_timeout='3' host='hq' sslmode='disable' "
              "options='-c statement_timeout=2500 -c statement_timeout=9000'");
    const auto bad = till_connection_string("host=hq pasword=s3cret", limits);
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("cannot be read"), std::string::npos) << bad.error();
    EXPECT_EQ(bad.error().find("s3cret"), std::string::npos) << bad.error();
    const auto bad_uri = till_connection_string("postgresql://u:s3cret@hq/db?x=%zz", limits);
    ASSERT_FALSE(bad_uri.ok());
    EXPECT_EQ(bad_uri.error().find("s3cret"), std::string::npos) << bad_uri.error();
}

TEST(ChainBackoff, PausesDoubleFromOneSecondToFiveMinutesLengthenedByUpToAQuarter) {
    const struct {
        int failures;
        int jitter;
        long ms;
    } cases[] = {
        {1, 0, 1000},      {1, 100, 1250},   {2, 0, 2000},    {3, 50, 4500},
        {9, 0, 256000},    {9, 100, 300000}, {10, 0, 300000}, {10, 100, 300000},
        {1000, 0, 300000}, {0, 0, 1000},     {1, 1000, 1250},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chain_pause(c.failures, c.jitter), milliseconds(c.ms))
            << c.failures << " " << c.jitter;
}

}  // namespace
}  // namespace lanhe
