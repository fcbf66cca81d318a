// The stored session's file on Windows: made in a new folder, read back, and one that is no
// session of the program's, or too long, removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_names.h"
#include "session/session_store.h"
#include "support/live_session.h"
#include "support/scratch_folder.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;

// Runs the file side of SessionStore with no secret store, so each save and load goes through the
// one file under a scratch folder. A separate SessionStore does every step, which means that only
// the file carries the session from one to the next.
constexpr std::int64_t NOW = 1766300000;

class StoreFile : public ::testing::Test {
protected:
    // The error_code overload reports a failed removal instead of throwing, which a destructor
    // must not do.
    ~StoreFile() override {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    fs::path base = test::made_scratch_folder("lanhe-session");
    // The folder name has characters outside ASCII, so the path must survive the way to text and
    // back through file_path.
    std::string folder = path_name(base / L"\u72b6\u6001" / "lanhe-monitor");
    fs::path file = file_path(folder) / STORED_SESSION_FILE;
    Log log;
};

TEST_F(StoreFile, KeptInANewFolderAndReadBack) {
    SessionStore(folder, nullptr, log).save(live_session());
    ASSERT_TRUE(fs::is_regular_file(file));
    const auto read = SessionStore(folder, nullptr, log).load(NOW + 60, 12);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->skey, "@crypt_ab12");
    EXPECT_EQ(read->sync_key, "1_100");
    SessionStore(folder, nullptr, log).forget();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(StoreFile, AFileThatIsNoSessionIsRemoved) {
    // The second content is one byte over the size limit.
    for (const std::string& content :
         {std::string("not a session"), std::string(MAX_STORED_SESSION_BYTES + 1, 'x')}) {
        // No save comes before this, so the folder has to be made by hand.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        EXPECT_FALSE(SessionStore(folder, nullptr, log).load(NOW, 12)) << content.size();
        EXPECT_FALSE(fs::exists(file)) << content.size();
    }
}

}  // namespace
}  // namespace lanhe::testing
