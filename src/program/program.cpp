#include "program/program.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <iostream>

#include "monitor/sync_outage.h"
#include "voice/speech_cache.h"
#include "voice/speech_token.h"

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

Program::Program(const Config& config, ProgramParts parts, Clock& clock)
    : config_(config),
      clock_(clock),
      timings_(parts.timings),
      http_{config.network.ca_file, INET_LIMITS, &connections_, &long_poll_connections_},
      // The program writes its mark of watching into the ledger: one program a ledger.
      ledger_({.path = config.ledger.path,
               .day_starts = config.ledger.day_starts,
               .busy_timeout = std::chrono::milliseconds(1000),
               .owes_chain = config.chain.configured(),
               .exclusive = true},
              clock, zone_),
      status_(clock, zone_),
      voice_{config.hosts,
             config.speech,
             http_,
             std::move(parts.temp_folder),
             std::move(parts.audio),
             {},
             {},
             &clock},
      announcements_(voice_),
      session_(std::make_unique<WxSession>(
          config.hosts, http_, clock, [this](const Text& phrase) { speak_text(voice_, phrase); },
          timings_.logout_limit)),
      // A fixed phrase, said again and again: the cached phrase plays from disk and needs no
      // network (which may be what is gone); it waits its turn behind the announcements.
      watch_(
          ledger_, clock, {std::chrono::minutes(config.alerts.remind_minutes)},
          [this](UnwatchedCause cause) {
              announcements_.phrase(cause == UnwatchedCause::network_down ? OUTAGE_ALERT
                                                                          : SIGN_IN_REMINDER);
          },
          // The notice asks for a sign-in; an outage needs none.
          [this](UnwatchedCause cause) {
              if (cause != UnwatchedCause::network_down) notify_signed_out();
          }),
      voice_box_(parts.voice_box_ticked),
      window_(parts.window),
      settings_file_(std::move(parts.settings_file)),
      restart_folder_(std::move(parts.restart_folder)),
      installed_programs_(std::move(parts.installed_programs)),
      notify_signed_out_(std::move(parts.notify_signed_out)),
      window_loop_(parts.window_loop),
      to_jpeg_(std::move(parts.to_jpeg)),
      monitor_thread_(std::move(parts.monitor_thread)),
      login_thread_(std::move(parts.login_thread)) {
    if (!parts.log_file.empty() && !log_.open(parts.log_file))
        std::cerr << parts.log_file << ": cannot write the log\n";
    ledger_.set_log(&log_);
    voice_.log = &log_;
    voice_.ending = &voice_requests_;
    voice_.clip_folder = std::move(parts.clip_folder);
    voice_.report_trouble = [this](SpeechTrouble trouble) { status_.report_speech(trouble); };
    voice_.clips_missing = [this] { clip_fetcher_.fetch_missing(); };
    if (!parts.state_folder.empty())
        session_store_ =
            std::make_unique<SessionStore>(std::move(parts.state_folder), parts.secrets, log_);
    chain_ = start_chain_sending(config_, ledger_, clock_, log_, status_);
}

Program::~Program() {
    stop_.request_stop();
    voice_requests_.cancel();
    session_->cancel_requests();
    workers_.join();
    clip_fetcher_.stop();
    close();
    session_->destroy();
}

void Program::close() {
    chain_.reset();
    // The ledger's journal goes into the file itself, so that a copy of the file alone has
    // every receipt; a receipt recorded afterwards reopens it and is kept too. A journal that
    // cannot be emptied is logged by the ledger itself.
    static_cast<void>(ledger_.close());
}

void Program::notify_signed_out() {
    if (notify_signed_out_) notify_signed_out_();
}

void Program::start_start_up(std::function<void()> work) {
    workers_.start(std::move(work));
}

bool Program::start_login(std::function<void()> work) {
    if (login_thread_) {
        login_thread_();
        return false;
    }
    workers_.start(std::move(work));
    return true;
}

bool Program::start_monitor(std::function<void()> work) {
    if (monitor_thread_) {
        monitor_thread_();
        return false;
    }
    workers_.start(std::move(work));
    return true;
}

void Program::fetch_speech_token_ahead() {
    workers_.start([this] { speech_token(voice_); });
}

void Program::end_after_relaunch() {
    if (window_) window_->remove_tray_icon();
    stop_.request_stop();
    if (window_loop_) window_loop_->end(0);
}

Bytes Program::as_jpeg(const Bytes& picture) const {
    if (!to_jpeg_) return picture;
    Bytes jpeg = to_jpeg_(picture);
    return jpeg.empty() ? picture : jpeg;
}

}  // namespace lanhe
