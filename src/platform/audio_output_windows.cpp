// The output on winmm: a WAV plays through waveOut, an MP3 through an MCI "mpegvideo" device
// opened on a file of its own in the temporary folder. Every handle of the sound system is
// owned by one thread of the output's own, which runs the callers' requests in turn; a caller
// waits for its request at most the call limit, so a driver that does not answer holds no
// announcement.
#include <windows.h>
// after windows.h
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_output.h"

namespace lanhe {

namespace {

constexpr std::size_t WAV_HEADER_LEAST = 12;
constexpr std::size_t FORMAT_LEAST = 16;  // the PCM fields of WAVEFORMATEX

std::uint32_t little_endian(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + std::size_t(i)];
    return value;
}

bool tag_at(const Bytes& bytes, std::size_t at, const char* tag) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

// A WAV file as waveOut takes it: the format block as written (WAVEFORMATEX and what
// follows it) and the samples, whole blocks only. A file cut short plays what it holds.
struct WavSound {
    Bytes format;
    Bytes samples;

    const WAVEFORMATEX* header() const {
        return reinterpret_cast<const WAVEFORMATEX*>(format.data());
    }
};

std::optional<WavSound> read_wav(const Bytes& file) {
    if (file.size() < WAV_HEADER_LEAST || !tag_at(file, 0, "RIFF") || !tag_at(file, 8, "WAVE"))
        return std::nullopt;
    WavSound wav;
    for (std::size_t at = WAV_HEADER_LEAST; at + 8 <= file.size();) {
        const std::size_t size =
            std::min<std::size_t>(little_endian(file, at + 4, 4), file.size() - at - 8);
        const auto body = file.begin() + std::ptrdiff_t(at + 8);
        if (tag_at(file, at, "fmt ") && size >= FORMAT_LEAST) {
            // WAVEFORMATEX's cbSize follows the PCM fields; a format without it has none.
            wav.format.assign(body, body + std::ptrdiff_t(size));
            wav.format.resize(std::max(wav.format.size(), sizeof(WAVEFORMATEX)), 0);
        } else if (tag_at(file, at, "data")) {
            wav.samples.assign(body, body + std::ptrdiff_t(size));
        }
        at += 8 + size + (size & 1);
    }
    if (wav.format.empty() || wav.samples.empty() || wav.header()->nBlockAlign == 0)
        return std::nullopt;
    if (wav.header()->wFormatTag == WAVE_FORMAT_PCM) {
        wav.format.resize(sizeof(WAVEFORMATEX));
        reinterpret_cast<WAVEFORMATEX*>(wav.format.data())->cbSize = 0;
    } else if (wav.header()->cbSize > wav.format.size() - sizeof(WAVEFORMATEX)) {
        return std::nullopt;  // the format claims more than the file holds
    }
    wav.samples.resize(wav.samples.size() - wav.samples.size() % wav.header()->nBlockAlign);
    if (wav.samples.empty() || wav.samples.size() > MAXDWORD) return std::nullopt;
    return wav;
}

// The start of an MP3: an ID3 tag, or the header of an MPEG audio frame whose layer, bit
// rate and sample rate are ones a frame can have.
bool is_mp3(const Bytes& sound) {
    if (tag_at(sound, 0, "ID3")) return sound.size() > 10;
    if (sound.size() < 4 || sound[0] != 0xFF || (sound[1] & 0xE0) != 0xE0) return false;
    const int layer = (sound[1] >> 1) & 3;
    const int bit_rate = sound[2] >> 4;
    const int sample_rate = (sound[2] >> 2) & 3;
    return layer != 0 && bit_rate != 0 && bit_rate != 15 && sample_rate != 3;
}

std::string utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();  // the terminator
    return out;
}

bool mci(const std::wstring& command) {
    return mciSendStringW(command.c_str(), nullptr, 0, nullptr) == 0;
}

std::wstring mci_answer(const std::wstring& command) {
    wchar_t answer[64] = {};
    if (mciSendStringW(command.c_str(), answer, 64, nullptr) != 0) return {};
    return answer;
}

// One sound that plays: a waveOut stream with its one buffer, or an MCI device on a file.
struct Sounding {
    Text player;
    HWAVEOUT wave = nullptr;
    std::unique_ptr<WAVEHDR> buffer;  // waveOut holds its address while it plays
    Bytes samples;
    std::wstring alias;  // of the MCI device; empty for a waveOut stream
    std::wstring file;

    bool still_playing() const {
        if (wave) return (buffer->dwFlags & WHDR_DONE) == 0;
        const std::wstring mode = mci_answer(L"status " + alias + L" mode");
        return mode == L"playing" || mode == L"seeking";
    }

    void set_volume(int percent) const {
        if (wave) {
            const DWORD level = DWORD(0xFFFF * percent / 100);
            waveOutSetVolume(wave, level | level << 16);
        } else {
            mci(L"setaudio " + alias + L" volume to " + std::to_wstring(percent * 10));
        }
    }

    void close() {
        if (wave) {
            waveOutReset(wave);
            waveOutUnprepareHeader(wave, buffer.get(), sizeof(WAVEHDR));
            waveOutClose(wave);
            wave = nullptr;
        } else if (!alias.empty()) {
            mci(L"close " + alias);
            DeleteFileW(file.c_str());
            alias.clear();
        }
    }
};

class WinmmAudioOutput final : public AudioOutput {
public:
    explicit WinmmAudioOutput(const AudioOutputOptions& options)
        : options_(options), thread_([this](std::stop_token stop) { run(stop); }) {}

    bool play(const Bytes& sound, const Text& player) override;
    bool playing() override;
    void set_volume(int percent) override;
    int volume() override { return volume_; }
    void set_device(const std::string& name) override;
    std::vector<std::string> device_names() override;

private:
    void run(std::stop_token stop);
    void post(std::function<void()> job);
    // Runs `job` on the output's thread; `late` when it has not finished within the limit,
    // and then `undo` runs should the job still finish.
    template <class Result>
    Result call(std::function<Result()> job, Result late, std::function<void()> undo = {});

    // These run on the output's thread.
    bool start(const Bytes& sound, const Text& player);
    bool start_wav(const WavSound& wav, Sounding& sounding);
    bool start_mp3(const Bytes& mp3, Sounding& sounding);
    UINT device_id() const;
    void free_finished();
    void halt(const Text& player);
    void halt_all();

    AudioOutputOptions options_;
    std::atomic<int> volume_ = 100;
    std::mutex jobs_mutex_;
    std::condition_variable_any jobs_ready_;
    std::deque<std::function<void()>> jobs_;
    // Of the output's thread alone.
    std::vector<Sounding> sounding_;
    std::string device_name_;
    unsigned next_alias_ = 0;
    // MCI's aliases are the process's, and the temporary folder is everyone's: both names
    // carry the output's own mark.
    std::wstring mark_;
    // Last, so that it is joined before the rest goes.
    std::jthread thread_;
};

void WinmmAudioOutput::run(std::stop_token stop) {
    mark_ = std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(reinterpret_cast<std::uintptr_t>(this)) + L"-";
    std::unique_lock lock(jobs_mutex_);
    while (jobs_ready_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    lock.unlock();
    halt_all();
}

void WinmmAudioOutput::post(std::function<void()> job) {
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(std::move(job));
    }
    jobs_ready_.notify_one();
}

// The caller and the output's thread agree under one lock whether the answer came in time: a
// job not begun when the caller gives up is not run, and one that finishes late is undone, so
// that a sound reported as not started never plays.
template <class Result>
Result WinmmAudioOutput::call(std::function<Result()> job, Result late,
                              std::function<void()> undo) {
    struct Exchange {
        std::mutex mutex;
        std::condition_variable answered;
        bool abandoned = false;
        std::optional<Result> answer;
    };
    auto exchange = std::make_shared<Exchange>();
    post([exchange, job = std::move(job), undo = std::move(undo)] {
        if (std::lock_guard lock(exchange->mutex); exchange->abandoned) return;
        Result answer = job();
        std::lock_guard lock(exchange->mutex);
        if (exchange->abandoned) {
            if (undo) undo();
            return;
        }
        exchange->answer = std::move(answer);
        exchange->answered.notify_one();
    });
    std::unique_lock lock(exchange->mutex);
    if (!exchange->answered.wait_for(lock, options_.call_limit,
                                     [&] { return exchange->answer.has_value(); })) {
        exchange->abandoned = true;
        return late;
    }
    return std::move(*exchange->answer);
}

bool WinmmAudioOutput::play(const Bytes& sound, const Text& player) {
    auto held = std::make_shared<const Bytes>(sound);
    return call<bool>([this, held, player] { return start(*held, player); }, false,
                      [this, player] { halt(player); });
}

bool WinmmAudioOutput::playing() {
    return call<bool>(
        [this] {
            free_finished();
            return !sounding_.empty();
        },
        false);
}

void WinmmAudioOutput::set_volume(int percent) {
    volume_ = std::clamp(percent, 0, 100);
    post([this] {
        for (const Sounding& sound : sounding_) sound.set_volume(volume_);
    });
}

void WinmmAudioOutput::set_device(const std::string& name) {
    post([this, name] {
        if (name == device_name_) return;
        device_name_ = name;
        halt_all();
    });
}

std::vector<std::string> WinmmAudioOutput::device_names() {
    return call<std::vector<std::string>>(
        [] {
            std::vector<std::string> names;
            const UINT count = waveOutGetNumDevs();
            for (UINT id = 0; id < count; ++id) {
                WAVEOUTCAPSW caps{};
                if (waveOutGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
                    names.push_back(utf8(caps.szPname));
            }
            return names;
        },
        {});
}

bool WinmmAudioOutput::start(const Bytes& sound, const Text& player) {
    free_finished();
    halt(player);
    Sounding sounding;
    sounding.player = player;
    bool started = false;
    if (const std::optional<WavSound> wav = read_wav(sound))
        started = start_wav(*wav, sounding);
    else if (is_mp3(sound))
        started = start_mp3(sound, sounding);
    if (!started) return false;
    sounding_.push_back(std::move(sounding));
    return true;
}

bool WinmmAudioOutput::start_wav(const WavSound& wav, Sounding& sounding) {
    if (waveOutOpen(&sounding.wave, device_id(), wav.header(), 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        sounding.wave = nullptr;
        return false;
    }
    sounding.samples = wav.samples;
    sounding.buffer = std::make_unique<WAVEHDR>();
    sounding.buffer->lpData = reinterpret_cast<LPSTR>(sounding.samples.data());
    sounding.buffer->dwBufferLength = DWORD(sounding.samples.size());
    // Quiet from the first sample on, should the volume be turned down.
    sounding.set_volume(volume_);
    if (waveOutPrepareHeader(sounding.wave, sounding.buffer.get(), sizeof(WAVEHDR)) !=
            MMSYSERR_NOERROR ||
        waveOutWrite(sounding.wave, sounding.buffer.get(), sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        sounding.close();
        return false;
    }
    return true;
}

// MCI plays files only: the MP3 is written to one of its own, removed when the device closes.
bool WinmmAudioOutput::start_mp3(const Bytes& mp3, Sounding& sounding) {
    wchar_t folder[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, folder) == 0) return false;
    const std::wstring number = mark_ + std::to_wstring(++next_alias_);
    const std::wstring alias = L"lanhe-" + number;
    const std::wstring file = folder + (L"lanhe-sound-" + number + L".mp3");
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = mp3.size() <= MAXDWORD &&
                       WriteFile(out, mp3.data(), DWORD(mp3.size()), &written, nullptr) &&
                       written == mp3.size();
    CloseHandle(out);
    if (!whole || !mci(L"open \"" + file + L"\" type mpegvideo alias " + alias)) {
        DeleteFileW(file.c_str());
        return false;
    }
    sounding.alias = alias;
    sounding.file = file;
    sounding.set_volume(volume_);
    if (!mci(L"play " + alias)) {
        sounding.close();
        return false;
    }
    return true;
}

// The chosen device by its name, or the system's default when none is chosen or the chosen
// one has gone (a headset unplugged): the announcement is heard all the same.
UINT WinmmAudioOutput::device_id() const {
    if (device_name_.empty()) return WAVE_MAPPER;
    const UINT count = waveOutGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        WAVEOUTCAPSW caps{};
        if (waveOutGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR &&
            utf8(caps.szPname) == device_name_)
            return id;
    }
    return WAVE_MAPPER;
}

void WinmmAudioOutput::free_finished() {
    std::erase_if(sounding_, [](Sounding& sound) {
        const bool finished = !sound.still_playing();
        if (finished) sound.close();
        return finished;
    });
}

void WinmmAudioOutput::halt(const Text& player) {
    std::erase_if(sounding_, [&](Sounding& sound) {
        if (sound.player != player) return false;
        sound.close();
        return true;
    });
}

void WinmmAudioOutput::halt_all() {
    for (Sounding& sound : sounding_) sound.close();
    sounding_.clear();
}

}  // namespace

std::shared_ptr<AudioOutput> make_audio_output(const AudioOutputOptions& options) {
    return std::make_shared<WinmmAudioOutput>(options);
}

}  // namespace lanhe
