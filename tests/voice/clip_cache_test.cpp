// The clips on disk: kept with their manifest, and found damaged when they no longer match it.
#include <gtest/gtest.h>

#include <filesystem>

#include "text/encoding.h"
#include "voice/clip_cache.h"
#include "voice/clip_words.h"
#include "voice/local_voice.h"
#include "voice/voice_fixture.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

class ClipCacheTest : public testing::VoiceTest {
protected:
    Text folder() const { return clip_folder(gbk(temp().string() + "/"), RECEIPT_CLIP_VOICE); }
    fs::path file_of(const std::string& utf8) const {
        // The file is named by the MD5 of the clip's text in GBK, while the folder, held as GBK,
        // is turned into UTF-8 for the path.
        return fs::path(gbk_to_utf8(folder())) / (testing::md5_of_gbk(utf8) + ".wav");
    }

    const Bytes five = local_voice_wav(gbk("五"));
};

TEST_F(ClipCacheTest, TheFolderNamesTheVoiceSettings) {
    // Unset settings fall back to per 0 and 5 for the other three. Since the folder's name holds
    // all four, clips of different settings never share a folder.
    EXPECT_EQ(clip_folder("/c/", {}), "/c/per0-spd5-pit5-vol5/");
    EXPECT_EQ(clip_folder("/c/", {.per = 4, .spd = 6, .pit = 3, .vol = 9}),
              "/c/per4-spd6-pit3-vol9/");
}

TEST_F(ClipCacheTest, AKeptClipIsReadBackAndListedInTheManifest) {
    ASSERT_TRUE(ClipCache(folder()).keep(gbk("五"), five));
    const ClipCache cache(folder());
    const auto clip = cache.clip(gbk("五"));
    ASSERT_TRUE(clip);
    EXPECT_GT(clip->samples.size(), 1000u);
    EXPECT_EQ(testing::read_bytes(file_of("五")), five);
    const Bytes manifest = testing::read_bytes(fs::path(gbk_to_utf8(folder())) / "manifest.txt");
    const std::string text(manifest.begin(), manifest.end());
    // One manifest line: the MD5 of the sound, the format with its sample rate, and the text in
    // UTF-8, parted by tabs.
    EXPECT_NE(
        text.find(testing::md5_of(five) + "\twav/" + std::to_string(clip->rate) + "/16/mono\t五\n"),
        std::string::npos)
        << text;
    // Compared for equality, so any right for the group or others fails the test.
    EXPECT_EQ(fs::status(gbk_to_utf8(folder())).permissions() & fs::perms::all,
              fs::perms::owner_all);
    const auto missing = cache.missing();
    EXPECT_EQ(missing.size(), clip_texts().size() - 1);
    EXPECT_EQ(std::find(missing.begin(), missing.end(), gbk("五")), missing.end());
}

TEST_F(ClipCacheTest, WhatIsNoRealAudioIsNotKept) {
    // Half a second at a constant level of 3: a valid WAV file with nothing to hear.
    const Bytes silence = wav_from_samples(std::vector<std::int16_t>(8000, 3), 16000);
    // 60 bytes less the 44 of the header leave 16, which is eight samples.
    const Bytes cut = Bytes(five.begin(), five.begin() + 60);  // the header and a breath
    for (const Bytes& bad : {testing::bytes(R"({"err_no":502,"err_msg":"no"})"), silence, cut,
                             testing::bytes("ID3\x04 an mp3"), Bytes()}) {
        ClipCache cache(folder());
        EXPECT_FALSE(cache.keep(gbk("五"), bad));
        EXPECT_FALSE(cache.clip(gbk("五")));
    }
    EXPECT_FALSE(fs::exists(file_of("五")));
}

TEST_F(ClipCacheTest, AClipChangedOnDiskIsMissingAgain) {
    ASSERT_TRUE(ClipCache(folder()).keep(gbk("五"), five));
    Bytes damaged = five;
    // Flips bits in the middle of the samples. Size and header stay the same, so only the checksum
    // can tell.
    damaged[damaged.size() / 2] ^= 0x55;
    testing::write_bytes(file_of("五"), damaged);
    const ClipCache cache(folder());
    EXPECT_FALSE(cache.clip(gbk("五")));
    EXPECT_EQ(cache.missing().size(), clip_texts().size());
}

TEST_F(ClipCacheTest, AHostileManifestHoldsNoClips) {
    ASSERT_TRUE(ClipCache(folder()).keep(gbk("五"), five));
    const fs::path manifest = fs::path(gbk_to_utf8(folder())) / "manifest.txt";
    // The sound file stays intact throughout, so the manifest alone decides. The fourth text has
    // the right checksum but another format; the last needs its length given, or the string would
    // end at its first zero byte.
    for (const std::string& text :
         {std::string("\t\t\n\n\t"), std::string(100'000, 'x'),
          std::string("00000000000000000000000000000000\twav/22050/16/mono\t五\n"),
          testing::md5_of(five) + "\tmp3\t五\n", std::string("\0\0\0", 3)}) {
        testing::write_bytes(manifest, testing::bytes(text));
        EXPECT_FALSE(ClipCache(folder()).clip(gbk("五")));
    }
}

}  // namespace
}  // namespace lanhe
