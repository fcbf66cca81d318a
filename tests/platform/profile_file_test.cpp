/*
 * Reads and writes single keys of profile files and compares the results with what Windows' own
 * profile functions would give. The fixture hands each test a scratch folder and the path of a
 * file in it that does not exist until something writes it. A test puts raw bytes there, calls the
 * reader or the writer, and checks the value or the whole file byte for byte, so line ends and
 * untouched lines count as well.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_folder.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

// "设置" and "重启" in GBK, as the program's settings file holds them.
const Text SECTION = "\xC9\xE8\xD6\xC3";
const Text KEY = "\xD6\xD8\xC6\xF4";

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::made_scratch_folder("lanhe-profile");
        // Only the path is set here. The file itself must stay missing, as the first test and the
        // creating test start from that.
        file_ = (folder_ / "sz.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the next call reads it. Opening it cuts off the old content, and binary mode keeps each
    // "\r\n" and "\n" as given.
    void write(const std::string& content) { std::ofstream(file_, std::ios::binary) << content; }
    std::string content() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    Text read(const Text& section, const Text& key, const Text& fallback = {}) const {
        return read_profile_string(section, key, fallback, file_);
    }

    fs::path folder_;
    std::string file_;
};

TEST_F(ProfileFileTest, MissingFileReadsAsDefaultAndIsNotCreated) {
    EXPECT_EQ(read(SECTION, KEY), "");
    // The default loses its trailing blanks too: "x  " comes back as "x".
    EXPECT_EQ(read(SECTION, KEY, "x  "), "x");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ProfileFileTest, ReadsValuesAsWindowsDoes) {
    struct Case {
        const char* name;
        std::string file;
        Text section;
        Text key;
        Text expected;
    };
    // A key counts only within the first section of its name: with [a] j=1 [a] k=2, asking for k
    // in a finds nothing. Quotes come off only as a pair, after the blanks outside them, so the
    // blanks inside stay.
    const Case cases[] = {
        {"CR LF lines", "[" + SECTION + "]\r\n" + KEY + "=1\r\n", SECTION, KEY, "1"},
        {"LF lines", "[" + SECTION + "]\n" + KEY + "=1\n", SECTION, KEY, "1"},
        {"no line end", "[" + SECTION + "]\r\n" + KEY + "=1", SECTION, KEY, "1"},
        {"empty value", "[" + SECTION + "]\r\n" + KEY + "=\r\n", SECTION, KEY, ""},
        {"blanks around", "  [ " + SECTION + " ]  \r\n\t" + KEY + "  =  01 \r\n", SECTION, KEY,
         "01"},
        {"ASCII case", "[Main]\r\nName=Value\r\n", "mAIN", "NAME", "Value"},
        {"double quotes", "[a]\r\nk=\" spaced \"\r\n", "a", "k", " spaced "},
        {"single quotes", "[a]\r\nk='x'\r\n", "a", "k", "x"},
        {"lone quote kept", "[a]\r\nk=\"x\r\n", "a", "k", "\"x"},
        {"first key wins", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "1"},
        {"first section counts", "[a]\r\nj=1\r\n[a]\r\nk=2\r\n", "a", "k", "fallback"},
        {"key of another section", "[a]\r\nk=1\r\n[b]\r\n", "b", "k", "fallback"},
        {"key before any section", "k=1\r\n[a]\r\n", "a", "k", "fallback"},
        {"line without equals", "[a]\r\nk\r\n", "a", "k", "fallback"},
        {"comment line", "[a]\r\n;k=1\r\n", "a", "k", "fallback"},
        {"value with equals", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
        // A GBK trail byte that looks like a letter is not folded: 0x81 0x41 is not 0x81 0x61.
        {"GBK trail byte", "[\x81\x41]\r\nk=1\r\n", "\x81\x61", "k", "fallback"},
        {"GBK name", "[\x81\x41]\r\nk=1\r\n", "\x81\x41", "k", "1"},
        {"empty file", "", "a", "k", "fallback"},
    };
    for (const Case& c : cases) {
        write(c.file);
        // No case has "fallback" as a value in its file, so a key found empty ("") is told apart
        // from a key not found.
        EXPECT_EQ(read(c.section, c.key, "fallback"), c.expected) << c.name;
    }
}

TEST_F(ProfileFileTest, WritingCreatesTheFileWithCrLf) {
    ASSERT_TRUE(write_profile_string(SECTION, KEY, "1", file_));
    EXPECT_EQ(content(), "[" + SECTION + "]\r\n" + KEY + "=1\r\n");
    EXPECT_EQ(read(SECTION, KEY), "1");
}

TEST_F(ProfileFileTest, WritingOneKeyKeepsEverythingElse) {
    struct Case {
        const char* name;
        std::string before;
        Text value;
        std::string after;
        // Stands last with a default so that a case names a section only when it differs from
        // SECTION.
        Text section = SECTION;
    };
    const std::string s = "[" + SECTION + "]";
    // A replaced line is written anew as key=value, so " = 1 " with an empty value becomes "=",
    // but its line end stays, even a missing one. A new key goes after the section's last filled
    // line, before the blank line that parts it from [next].
    const Case cases[] = {
        {"value replaced, others kept byte for byte",
         "; settings\r\n[other]\nx = 5 \n\r\n" + s + "\r\nA=b\r\n" + KEY + " = 1 \r\nz=9\r\n", "",
         "; settings\r\n[other]\nx = 5 \n\r\n" + s + "\r\nA=b\r\n" + KEY + "=\r\nz=9\r\n"},
        {"line end of the line kept", s + "\n" + KEY + "=1\n", "", s + "\n" + KEY + "=\n"},
        {"last line without line end", s + "\r\n" + KEY + "=1", "2", s + "\r\n" + KEY + "=2"},
        {"key added at the end of its section", s + "\r\nA=b\r\n\r\n[next]\r\nc=d\r\n", "1",
         s + "\r\nA=b\r\n" + KEY + "=1\r\n\r\n[next]\r\nc=d\r\n"},
        {"key added after a header without line end", s, "1", s + "\r\n" + KEY + "=1\r\n"},
        {"section added at the end", "[other]\r\nx=1", "1",
         "[other]\r\nx=1\r\n" + s + "\r\n" + KEY + "=1\r\n"},
        {"section matched without regard to case", "[ABC]\r\n", "1", "[ABC]\r\n" + KEY + "=1\r\n",
         "abc"},
    };
    for (const Case& c : cases) {
        write(c.before);
        ASSERT_TRUE(write_profile_string(c.section, KEY, c.value, file_)) << c.name;
        EXPECT_EQ(content(), c.after) << c.name;
    }
}

TEST_F(ProfileFileTest, RefusesWhatWouldAddLinesOrCannotBeWritten) {
    write("[a]\r\nk=1\r\n");
    // Written as it is, this value would end its line and start a section [evil].
    EXPECT_FALSE(write_profile_string("a", "k", "1\r\n[evil]", file_));
    EXPECT_FALSE(write_profile_string("a\n", "k", "1", file_));
    EXPECT_FALSE(write_profile_string("a", "k\r", "1", file_));
    EXPECT_FALSE(write_profile_string("", "k", "1", file_));
    // Blanks around a name do not count, so this key is as empty as the section above.
    EXPECT_FALSE(write_profile_string("a", " ", "1", file_));
    EXPECT_EQ(content(), "[a]\r\nk=1\r\n");

    const std::string folder = (folder_ / "sub").string();
    fs::create_directory(folder);
    // A folder in the file's place and a missing parent folder both make the write fail; the
    // parent is not created.
    EXPECT_FALSE(write_profile_string("a", "k", "1", folder));
    EXPECT_EQ(read_profile_string("a", "k", "d", folder), "d");
    EXPECT_FALSE(write_profile_string("a", "k", "1", (folder_ / "none" / "sz.ini").string()));
}

}  // namespace
}  // namespace lanhe
