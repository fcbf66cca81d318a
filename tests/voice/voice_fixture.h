#pragma once
// What the voice tests share: a temporary folder of the test's own (as $TMPDIR), an audio
// output that records what it is given, and GBK texts written in the source as UTF-8.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "platform/audio_output.h"
#include "text/encoding.h"
#include "voice/voice_setup.h"

namespace lanhe::testing {

inline Bytes bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes read_bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& file, const Bytes& data)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::string md5_of(const Bytes& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    return hex;
}

inline std::string md5_of_gbk(const std::string& utf8)
{
    const Text text = gbk(utf8);
    return md5_of(Bytes(text.begin(), text.end()));
}

inline std::vector<std::string> file_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps every sound it is asked to play; "plays" whatever is not empty.
class RecordingAudio : public AudioOutput {
public:
    struct Played {
        Bytes sound;
        Text player;
    };

    bool play(const Bytes& sound, const Text& player) override
    {
        std::lock_guard lock(mutex_);
        played_.push_back({sound, player});
        return !sound.empty();
    }

    bool playing() override { return false; }

    std::vector<Played> played()
    {
        std::lock_guard lock(mutex_);
        return played_;
    }

private:
    std::mutex mutex_;
    std::vector<Played> played_;
};

inline bool is_wav(const Bytes& sound)
{
    return sound.size() > 44 && std::string(sound.begin(), sound.begin() + 4) == "RIFF";
}

// Every test gets its own temporary folder (as $TMPDIR, where the voice keeps its files) and
// a voice set up with a recording output and without the offline voice. Helpers that outlive
// a test and keep files in $TMPDIR (the test CA, a shared sandbox) are made before it, in
// SetUpTestSuite.
class VoiceTest : public ::testing::Test {
protected:
    VoiceTest()
    {
        char pattern[] = "/tmp/lanhe-voice-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        folder_ = made ? made : "/tmp";
        previous_tmpdir_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", folder_.c_str(), 1);
        speech.offline_voice = false;
    }

    ~VoiceTest() override
    {
        setup_voice({}, {}, nullptr);
        if (previous_tmpdir_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", previous_tmpdir_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void set_up_voice(std::shared_ptr<AudioOutput> output = nullptr)
    {
        setup_voice(hosts, speech, output ? output : audio);
    }

    const std::filesystem::path& temp() const { return folder_; }

    std::vector<std::string> temp_files() const { return file_names(folder_); }

    ServiceHosts hosts;
    SpeechSettings speech;
    std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();

private:
    std::filesystem::path folder_;
    std::string previous_tmpdir_;
};

}  // namespace lanhe::testing
