// Writing settings back through a link, which Windows programs do not meet (making one there
// takes an administrator).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/config.h"
#include "platform/config_update.h"
#include "support/temp_config.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// Checks that an update made through a symbolic link changes the file behind it and leaves the
// link a link. The fixture supplies the path for the link, and the test puts the real file in a
// folder beside it.
class ConfigUpdateThroughLink : public ::testing::Test {
protected:
    testing::TempConfigFile config_;
};

TEST_F(ConfigUpdateThroughLink, ALinkedFileIsWrittenThroughItsLink) {
    const fs::path link = config_.path();
    const fs::path real = link.parent_path() / "kept" / "real.ini";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "[speech]\nclient_id = old\n";
    // A relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("kept/real.ini", link);
    ASSERT_TRUE(update_config_file(link, {{"speech", "client_id", "new"}}).ok());
    EXPECT_TRUE(fs::is_symlink(link));
    std::ostringstream errors;
    EXPECT_EQ(load_config(real, errors).speech.client_id, "new");
    // real.ini must be the only entry: no helper file may stay behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()),
              1);
}

}  // namespace
}  // namespace lanhe
