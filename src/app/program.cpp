#include "program.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "voice/speech_cache.h"

namespace lanhe {
namespace {

// A setting of a number of milliseconds; nothing when unset or not such a number.
std::optional<long long> milliseconds_setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    long long ms = 0;
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, ms);
    if (error != std::errc() || stop != end || ms < 0) return std::nullopt;
    return ms;
}

}  // namespace

ProgramTimings timings_from_environment() {
    ProgramTimings timings;
    if (const auto ms = milliseconds_setting("LANHE_GREETING_PAUSE_MS"))
        timings.greeting_pause = std::chrono::milliseconds(*ms);
    if (const auto ms = milliseconds_setting("LANHE_RESTART_WAIT_MS"))
        timings.restart_wait = {.wait_count = *ms, .wait_unit = UNIT_MILLISECONDS};
    if (const auto ms = milliseconds_setting("LANHE_RELAUNCH_LOCK_WAIT_MS"))
        timings.relaunch_lock_wait = std::chrono::milliseconds(*ms);
    if (const auto ms = milliseconds_setting("LANHE_ANSWER_WAIT_MS"))
        timings.answer_wait = std::chrono::milliseconds(*ms);
    return timings;
}

Program::Program(const Config& config, Text settings_file, Text temp_folder,
                 std::shared_ptr<AudioOutput> audio, ProgramTimings timings, Clock& clock)
    : config(config),
      http{config.network.ca_file, INET_LIMITS, &connections, &long_poll_connections},
      voice{config.hosts, config.speech, http, std::move(temp_folder), std::move(audio), {},
            {},           &clock},
      timings(timings),
      clock(clock),
      status(clock, zone),
      ledger({config.ledger.path, config.ledger.day_starts}, clock, zone),
      // A fixed phrase, said again and again: the cached phrase plays from disk, needs no
      // network (which may be what is gone) and never cuts off another announcement.
      watch(
          ledger, clock, {std::chrono::minutes(config.alerts.remind_minutes)},
          [this] { speak_text(voice, SIGN_IN_REMINDER); },
          [this] {
              if (notify_signed_out) notify_signed_out();
          }),
      settings_file(std::move(settings_file)),
      session(std::make_unique<WxSession>(
          config.hosts, http, clock, [this](const Text& phrase) { speak_text(voice, phrase); },
          timings.logout_limit)) {
    voice.log = &log;
    voice.report_trouble = [this](SpeechTrouble trouble) { status.report_speech(trouble); };
    voice.clips_missing = [this] { clip_fetcher.fetch_missing(); };
}

void Program::release_globals() {
    if (released_.exchange(true)) {
        return;
    }
    const bool no_workers = !workers_started;
    if (no_workers && session) {
        session->destroy();
        session.reset();
    }
    if (no_workers || login_finished) {
        Text().swap(login_uuid);
        Text().swap(login_cookies);
        Bytes().swap(avatar_image);
    }
    if (no_workers) {
        Text().swap(voice.speech_token);
    }
}

}  // namespace lanhe
