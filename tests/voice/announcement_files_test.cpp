// The temporary folder keeps the newest 50 announcement files; other files are left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "voice/announce.h"
#include "voice/speech_service_fixture.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks which files remove_old_announcements deletes, called directly and through announce. The
// fixture fills the temporary folder with files of rising age, and the tests then look at the two
// files on either side of the cut and at the total left. What counts as an announcement is a
// regular file with the right beginning and ending of its name, so the first test adds near misses
// of the name, a folder and a link.
class AnnouncementFilesTest : public testing::SpeechServiceTest {
protected:
    // `count` announcement files, the k-th written k minutes after the first (an hour ago).
    void write_announcements(int count) {
        // With 60 files the last is dated one minute before now, so a file that announce writes
        // during the test is newer than them all.
        const auto first = fs::file_time_type::clock::now() - 1h;
        for (int k = 0; k < count; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "baidu_yuyin_%08d.mp3", k);
            testing::write_bytes(temp() / name, testing::bytes("ID3"));
            fs::last_write_time(temp() / name, first + std::chrono::minutes(k));
        }
    }

    // Goes by the name alone, so a folder or link named like an announcement is counted too.
    std::size_t announcements() const {
        std::size_t count = 0;
        for (const auto& name : temp_files())
            count += name.starts_with("baidu_yuyin_") && name.ends_with(".mp3");
        return count;
    }
};

TEST_F(AnnouncementFilesTest, TheNewestFiftyStayAndOtherFilesAreLeftAlone) {
    write_announcements(60);
    const std::string others[] = {"0123456789abcdef0123456789abcdef.mp3", "baidu_yuyin_notes.txt",
                                  "yuyin_00000000.mp3"};
    for (const auto& name : others) testing::write_bytes(temp() / name, testing::bytes("kept"));
    fs::create_directory(temp() / "baidu_yuyin_folder.mp3");
    // The link's target is the oldest file and goes in the clean-up. The link then dangles:
    // fs::exists would follow it and say no, which is why is_symlink is asked below.
    fs::create_symlink(temp() / "baidu_yuyin_00000000.mp3", temp() / "baidu_yuyin_link0000.mp3");

    remove_old_announcements(voice());
    // Of files 0 to 59 the newest fifty are 10 to 59, so the cut lies between 9 and 10.
    EXPECT_FALSE(fs::exists(temp() / "baidu_yuyin_00000009.mp3"));
    EXPECT_TRUE(fs::exists(temp() / "baidu_yuyin_00000010.mp3"));
    EXPECT_TRUE(fs::exists(temp() / "baidu_yuyin_00000059.mp3"));
    for (const auto& name : others) EXPECT_TRUE(fs::exists(temp() / name)) << name;
    EXPECT_TRUE(fs::is_directory(temp() / "baidu_yuyin_folder.mp3"));
    EXPECT_TRUE(fs::is_symlink(temp() / "baidu_yuyin_link0000.mp3"));
    // 50 files, the folder and the link.
    EXPECT_EQ(announcements(), 52u);
}

TEST_F(AnnouncementFilesTest, EachAnnouncementKeepsTheCountAtFiftyWithItsOwnFileAmongThem) {
    write_announcements(60);
    Voice& speaker = clocked_voice();
    announce(speaker, gbk("微信收款到账一元"));
    EXPECT_EQ(announcements(), KEPT_ANNOUNCEMENTS);
    // The new file makes 61, so the eleven oldest go, 0 to 10: one more than in the test above.
    EXPECT_FALSE(fs::exists(temp() / "baidu_yuyin_00000010.mp3"));
    EXPECT_TRUE(fs::exists(temp() / "baidu_yuyin_00000011.mp3"));
    announce(speaker, gbk("微信收款到账两元"));
    EXPECT_EQ(announcements(), KEPT_ANNOUNCEMENTS);
    EXPECT_EQ(voice_files().size(), KEPT_ANNOUNCEMENTS);
}

TEST_F(AnnouncementFilesTest, AFolderThatIsGoneIsNoFault) {
    hosts.speech_synthesis = "127.0.0.1:1";
    set_up_voice();
    voice().temp_folder = gbk((temp() / "missing/").string());
    // An exception here would fail the test; returning is all that is asked.
    remove_old_announcements(voice());
    SUCCEED();
}

}  // namespace
}  // namespace lanhe
