#include "platform/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace lanhe {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int SAMPLE_RATE = OUTPUT_RATE;
// Frames mixed at a time: a new sound starts at the next mix, so this bounds how late it
// starts (23 ms); small enough for an announcement heard at once, large enough not to starve
// on a busy machine.
constexpr int MIX_FRAMES = 1024;
constexpr int FIRST_CHANNELS = 8;
constexpr int MOST_CHANNELS = 64;
// Phrases may overlap; at half volume two of them together still stay within full scale.
constexpr int CHANNEL_VOLUME = MIX_MAX_VOLUME / 2;

struct Sounding {
    Text player;
    int channel;
    Mix_Chunk* chunk;

    // A channel that finished may already carry another sound.
    bool still_playing() const {
        return Mix_Playing(channel) != 0 && Mix_GetChunk(channel) == chunk;
    }
};

class SdlAudioOutput final : public AudioOutput {
public:
    explicit SdlAudioOutput(const AudioOutputOptions& options) : options_(options) {}
    ~SdlAudioOutput() override;

    bool play(const Bytes& sound, const Text& player) override;
    bool playing() override;
    void set_volume(int percent) override;
    int volume() override;
    void set_device(const std::string& name) override;
    std::vector<std::string> device_names() override;

private:
    enum class Device { closed, opened, fallback };

    bool ensure_open();
    bool open_mixer(const char* driver);
    void close_mixer();
    void free_finished();
    void halt_player(const Text& player);
    int start_on_free_channel(Mix_Chunk* chunk);
    int channel_volume() const { return CHANNEL_VOLUME * volume_ / 100; }

    AudioOutputOptions options_;
    std::mutex mutex_;
    Device device_ = Device::closed;
    bool tried_ = false;
    Clock::time_point last_try_;
    int channels_ = 0;
    std::vector<Sounding> sounding_;
    int volume_ = 100;
    std::string device_name_;
};

SdlAudioOutput::~SdlAudioOutput() {
    std::lock_guard lock(mutex_);
    close_mixer();
}

bool SdlAudioOutput::play(const Bytes& sound, const Text& player) {
    std::lock_guard lock(mutex_);
    if (sound.empty() || sound.size() > INT_MAX || !ensure_open()) return false;
    free_finished();
    halt_player(player);
    // The whole sound is decoded here, so the bytes need not outlive the call.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(sound.data(), int(sound.size())), 1);
    if (!chunk) return false;
    int channel = start_on_free_channel(chunk);
    if (channel < 0) {
        Mix_FreeChunk(chunk);
        return false;
    }
    sounding_.push_back({player, channel, chunk});
    return true;
}

bool SdlAudioOutput::playing() {
    std::lock_guard lock(mutex_);
    return device_ != Device::closed && Mix_Playing(-1) > 0;
}

void SdlAudioOutput::set_volume(int percent) {
    std::lock_guard lock(mutex_);
    volume_ = std::clamp(percent, 0, 100);
    if (device_ != Device::closed) Mix_Volume(-1, channel_volume());
}

int SdlAudioOutput::volume() {
    std::lock_guard lock(mutex_);
    return volume_;
}

void SdlAudioOutput::set_device(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (name == device_name_) return;
    device_name_ = name;
    close_mixer();
    tried_ = false;  // the new device is tried with the next sound, whatever failed before
}

// Asked of the sound system as it stands; while the mixer is closed, the audio part of SDL is
// started for the question alone.
std::vector<std::string> SdlAudioOutput::device_names() {
    std::lock_guard lock(mutex_);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {};
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

// A device that failed is not tried again before the retry interval has passed. Without a real
// device the silent dummy device stands in, and the real one is tried again when nothing plays.
bool SdlAudioOutput::ensure_open() {
    const auto now = Clock::now();
    const bool may_retry = !tried_ || now - last_try_ >= options_.retry_interval;
    if (device_ == Device::opened) return true;
    if (device_ == Device::fallback) {
        if (!may_retry || Mix_Playing(-1) > 0) return true;
        close_mixer();
    } else if (!may_retry) {
        return false;
    }
    tried_ = true;
    last_try_ = now;
    if (open_mixer(nullptr))
        device_ = Device::opened;
    else if (open_mixer("dummy"))
        device_ = Device::fallback;
    return device_ != Device::closed;
}

bool SdlAudioOutput::open_mixer(const char* driver) {
    if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The chosen device on the real driver; the dummy has only its own.
    const char* device = driver || device_name_.empty() ? nullptr : device_name_.c_str();
    if (opened && Mix_OpenAudioDevice(SAMPLE_RATE, AUDIO_S16LSB, 2, MIX_FRAMES, device,
                                      SDL_AUDIO_ALLOW_ANY_CHANGE) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        opened = false;
    }
    // The driver is chosen at initialisation; later opens choose afresh.
    if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!opened) return false;
    channels_ = Mix_AllocateChannels(FIRST_CHANNELS);
    Mix_Volume(-1, channel_volume());
    return true;
}

void SdlAudioOutput::close_mixer() {
    if (device_ == Device::closed) return;
    Mix_HaltChannel(-1);
    for (const Sounding& sound : sounding_) Mix_FreeChunk(sound.chunk);
    sounding_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = Device::closed;
}

void SdlAudioOutput::free_finished() {
    std::erase_if(sounding_, [](const Sounding& sound) {
        const bool finished = !sound.still_playing();
        if (finished) Mix_FreeChunk(sound.chunk);
        return finished;
    });
}

void SdlAudioOutput::halt_player(const Text& player) {
    std::erase_if(sounding_, [&](const Sounding& sound) {
        if (sound.player != player) return false;
        if (sound.still_playing()) Mix_HaltChannel(sound.channel);
        Mix_FreeChunk(sound.chunk);
        return true;
    });
}

// All channels busy: more are added, up to a bound that no shop's traffic reaches.
int SdlAudioOutput::start_on_free_channel(Mix_Chunk* chunk) {
    int channel = Mix_PlayChannel(-1, chunk, 0);
    while (channel < 0 && channels_ < MOST_CHANNELS) {
        const int first_new = channels_;
        channels_ = Mix_AllocateChannels(channels_ * 2);
        for (int c = first_new; c < channels_; ++c) Mix_Volume(c, channel_volume());
        channel = Mix_PlayChannel(-1, chunk, 0);
    }
    return channel;
}

}  // namespace

std::shared_ptr<AudioOutput> make_sdl_audio_output(const AudioOutputOptions& options) {
    return std::make_shared<SdlAudioOutput>(options);
}

std::shared_ptr<AudioOutput> make_audio_output(const AudioOutputOptions& options) {
    return make_sdl_audio_output(options);
}

}  // namespace lanhe
