/*
 * Builds the parts the whole program shares, connects them by callbacks and releases them at exit.
 * Speech trouble and the chain's progress are reported to the status, a missing clip sets the
 * fetcher going, and the watch speaks through the announcement queue. start_chain() and
 * stop_chain() bracket the sending for a till of a chain, while release_globals() uses the two
 * worker flags to decide what can be freed.
 */
#include "program.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "monitor/sync_outage.h"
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
    // The whole value must be a decimal number: "250" gives 250, while "250ms", "-5", an empty
    // value or one too large for long long gives nothing, so the caller keeps its default.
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

// Members are built in the order the class declares them, whatever the order here: the connection
// pools exist before http takes their addresses, and the ledger before the watch that uses it.
Program::Program(const Config& config, std::filesystem::path settings_file, Text temp_folder,
                 std::shared_ptr<AudioOutput> audio, ProgramTimings timings, Clock& clock)
    : config(config),
      http{config.network.ca_file, INET_LIMITS, &connections, &long_poll_connections},
      voice{config.hosts, config.speech, http, std::move(temp_folder), std::move(audio), {},
            {},           &clock},
      announcements(voice),
      timings(timings),
      clock(clock),
      status(clock, zone),
      // The program writes its mark of watching into the ledger: one program a ledger.
      ledger({.path = config.ledger.path,
              .day_starts = config.ledger.day_starts,
              .busy_timeout = std::chrono::milliseconds(1000),
              .owes_chain = config.chain.configured(),
              .exclusive = true},
             clock, zone),
      // A fixed phrase, said again and again: the cached phrase plays from disk and needs no
      // network (which may be what is gone); it waits its turn behind the announcements.
      watch(
          ledger, clock, {std::chrono::minutes(config.alerts.remind_minutes)},
          [this](UnwatchedCause cause) {
              announcements.phrase(cause == UnwatchedCause::network_down ? OUTAGE_ALERT
                                                                         : SIGN_IN_REMINDER);
          },
          // The notice asks for a sign-in; an outage needs none.
          [this](UnwatchedCause cause) {
              if (cause != UnwatchedCause::network_down && notify_signed_out) notify_signed_out();
          }),
      settings_file(std::move(settings_file)),
      session(std::make_unique<WxSession>(
          config.hosts, http, clock, [this](const Text& phrase) { speak_text(voice, phrase); },
          timings.logout_limit)) {
    // Set once every member is built, since the last callback reaches clip_fetcher, which is
    // declared well after voice.
    voice.log = &log;
    voice.report_trouble = [this](SpeechTrouble trouble) { status.report_speech(trouble); };
    voice.clips_missing = [this] { clip_fetcher.fetch_missing(); };
}

void Program::start_chain() {
    if (!config.chain.configured() || chain) return;
    ChainSenderOptions options;
    options.connection = config.chain.connection;
    options.name = {config.chain.shop, config.chain.till};
    chain = std::make_unique<ChainSender>(
        options, ledger, clock, &log, [this](const ChainProgress& progress) {
            status.report_chain(progress.waiting_long, progress.conflicts);
        });
    // Subscribed only after chain is set, because the observer dereferences it without a check.
    chain_observer_ =
        status.subscribe([this](const WatchReport&, const Text& text) { chain->set_status(text); });
}

void Program::stop_chain() {
    if (!chain) return;
    // The observer goes first, as it uses the chain that the next line destroys.
    status.unsubscribe(chain_observer_);
    chain.reset();
}

void Program::release_globals() {
    if (released_.exchange(true)) {
        return;
    }
    // Three cases: with no worker started everything below is freed; with workers started and the
    // login finished, only the login's texts and picture; with the login still running, nothing.
    const bool no_workers = !workers_started;
    if (no_workers && session) {
        session->destroy();
        session.reset();
    }
    if (no_workers || login_finished) {
        // Swapping with an empty temporary gives the memory back at the end of the statement,
        // where clear() may keep the capacity.
        Text().swap(login_uuid);
        Text().swap(login_cookies);
        Bytes().swap(avatar_image);
    }
    if (no_workers) {
        Text().swap(voice.speech_token);
    }
}

}  // namespace lanhe
