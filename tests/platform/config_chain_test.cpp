// [chain]: the head office's PostgreSQL, and the shop and till this program is.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/config.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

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
    const fs::path file =
        fs::temp_directory_path() / ("lanhe-config-chain-" + std::to_string(::getpid()) + ".ini");
    EXPECT_FALSE(Config{}.chain.configured());
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << "[chain]\n" << c.lines;
        std::ostringstream errors;
        const Config config = load_config(file.string(), errors);
        EXPECT_EQ(config.chain.configured(), c.configured) << c.lines;
        EXPECT_NE(errors.str().find(c.problem), std::string::npos) << errors.str();
        EXPECT_EQ(errors.str().find("s3cret"), std::string::npos) << errors.str();
        if (*c.problem == '\0') {
            EXPECT_EQ(errors.str(), "") << c.lines;
        }
        if (c.configured) {
            EXPECT_EQ(config.chain.connection, "host=hq password=s3cret");
            EXPECT_EQ(config.chain.shop, utf8_to_gbk("一号店"));
            EXPECT_EQ(config.chain.till, utf8_to_gbk("收银1"));
        }
    }
    fs::remove(file);
}

}  // namespace
}  // namespace lanhe
