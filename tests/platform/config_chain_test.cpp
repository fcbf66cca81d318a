// [chain]: the head office's PostgreSQL, and the shop and till this program is.
#include <gtest/gtest.h>

#include "platform/config_fixture.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

// Runs a table of [chain] sections through load_config_text and checks whether the result counts
// as configured, which message appears and that the password does not. A connection without shop
// or till is reported, while shop and till without a connection quietly leave the chain off.
TEST(ConfigChain, NeedsShopAndTillWithAConnectionAndNeverPrintsTheConnection) {
    const struct {
        const char* lines;
        bool configured;
        const char* problem;  // a part of the message; empty: none
    } cases[] = {
        {"", false, ""},
        {"connection = host=hq password=s3cret\nshop = 一号店\ntill = 收银1\n", true, ""},
        {"connection = host=hq password=s3cret\nshop = 一号店\n", false, "needs shop and till"},
        {"connection = host=hq password=s3cret\ntill = 1\n", false, "needs shop and till"},
        {"shop = 一号店\ntill = 1\n", false, ""},
        {"connection = host=hq password=s3cret\nshop = 一号店\ntill = \x01\n", false,
         "[chain] till: expected a name"},
    };
    EXPECT_FALSE(Config{}.chain.configured());
    for (const auto& c : cases) {
        const auto [config, errors] = testing::load_config_text("[chain]\n" + std::string(c.lines));
        EXPECT_EQ(config.chain.configured(), c.configured) << c.lines;
        EXPECT_NE(errors.find(c.problem), std::string::npos) << errors;
        EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
        // find("") matches at position 0 in any text, so for rows without a message only this
        // comparison proves silence.
        if (*c.problem == '\0') {
            EXPECT_EQ(errors, "") << c.lines;
        }
        if (c.configured) {
            EXPECT_EQ(config.chain.connection, "host=hq password=s3cret");
            // Shop and till are held in GBK, though the file is UTF-8.
            EXPECT_EQ(config.chain.shop, utf8_to_gbk("一号店"));
            EXPECT_EQ(config.chain.till, utf8_to_gbk("收银1"));
        }
    }
}

}  // namespace
}  // namespace lanhe
