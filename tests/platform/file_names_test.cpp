// File names between the program's texts, UTF-8 and the system's own paths.
#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

TEST(FilePath, AUtf8NameComesBackAsItWent) {
    for (const std::string name : {"sz.ini", "收款 🧾 가게", "设置/重启.ini", ""})
        EXPECT_EQ(path_name(file_path(name)), name) << name;
}

// A folder whose name has no GBK form (emoji, Korean) still holds the program's files.
TEST(FilePath, AFileOfAnyNameIsFoundAgainByIt) {
    const fs::path folder = test::made_scratch_folder("lanhe-names");
    const std::string name = path_name(folder) + "/收款 🧾 가게.txt";
    std::ofstream(file_path(name)) << "x";
    EXPECT_TRUE(fs::is_regular_file(file_path(name)));
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(folder))
        listed = listed || path_name(entry.path().filename()) == "收款 🧾 가게.txt";
    EXPECT_TRUE(listed);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace lanhe
