#pragma once
// What the voice tests share: a temporary folder of the test's own (the voice keeps its files
// there), an audio output that records what it is given, and GBK texts written in the source as
// UTF-8.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "platform/audio_output.h"
#include "text/encoding.h"
#include "voice/voice.h"

namespace lanhe::testing {

inline Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& file, const Bytes& data) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline std::string md5_of(const Bytes& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i)
        hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    return hex;
}

inline std::string md5_of_gbk(const std::string& utf8) {
    const Text text = gbk(utf8);
    return md5_of(Bytes(text.begin(), text.end()));
}

inline std::vector<std::string> file_names(const std::filesystem::path& folder) {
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

    bool play(const Bytes& sound, const Text& player) override {
        std::lock_guard lock(mutex_);
        played_.push_back({sound, player});
        return !sound.empty();
    }

    bool playing() override { return false; }
    void set_volume(int) override {}
    int volume() override { return 100; }
    void set_device(const std::string&) override {}
    std::vector<std::string> device_names() override { return {}; }

    std::vector<Played> played() {
        std::lock_guard lock(mutex_);
        return played_;
    }

private:
    std::mutex mutex_;
    std::vector<Played> played_;
};

inline bool is_wav(const Bytes& sound) {
    return sound.size() > 44 && std::string(sound.begin(), sound.begin() + 4) == "RIFF";
}

// Every test gets its own temporary folder (the voice's, where it keeps its files) and a voice
// set up with a recording output and without the offline voice.
class VoiceTest : public ::testing::Test {
protected:
    VoiceTest() {
        char pattern[] = "/tmp/lanhe-voice-test-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder for the test");
        folder_ = pattern;
        speech.offline_voice = false;
    }

    ~VoiceTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void set_up_voice(std::shared_ptr<AudioOutput> output = nullptr) {
        voice_.reset(new Voice{
            hosts, speech, http, gbk(folder_.string() + "/"), output ? output : audio, {}, {}});
    }

    // The voice of the latest set_up_voice (made with the fixture's settings if none).
    Voice& voice() {
        if (!voice_) set_up_voice();
        return *voice_;
    }

    const std::filesystem::path& temp() const { return folder_; }

    // What a sound server's client left behind: libpulse keeps "pulse" in the runtime folder,
    // or a "pulse-..." folder in $TMPDIR when there is no runtime folder.
    std::vector<std::string> sound_server_traces() const {
        std::vector<std::string> traces;
        for (const auto& name : temp_files())
            if (name.starts_with("pulse-")) traces.push_back(name);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "pulse"))
            traces.push_back(std::string(runtime) + "/pulse");
        return traces;
    }

    std::vector<std::string> temp_files() const { return file_names(folder_); }

    std::vector<std::string> temp_files_matching(const std::regex& pattern) const {
        std::vector<std::string> names;
        for (const auto& name : temp_files())
            if (std::regex_match(name, pattern)) names.push_back(name);
        return names;
    }

    // The files the voice makes: the speech cache's "<md5>.mp3" and the announcements'
    // "baidu_yuyin_<8 letters>.mp3". Other names (a library's files) are not the voice's doing.
    std::vector<std::string> voice_files() const {
        static const std::regex own("[0-9a-f]{32}\\.mp3|baidu_yuyin_[0-9A-Za-z]{8}\\.mp3");
        return temp_files_matching(own);
    }

    // The announcements' files the voice kept: "baidu_yuyin_<8 letters>.mp3".
    std::vector<std::string> kept_mp3s() const {
        static const std::regex kept("baidu_yuyin_[0-9A-Za-z]{8}\\.mp3");
        return temp_files_matching(kept);
    }

    ServiceHosts hosts;
    HttpSettings http;
    SpeechSettings speech;
    std::shared_ptr<RecordingAudio> audio = std::make_shared<RecordingAudio>();

private:
    std::filesystem::path folder_;
    std::unique_ptr<Voice> voice_;
};

}  // namespace lanhe::testing
