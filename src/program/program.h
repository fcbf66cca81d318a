#pragma once
// The one owner of what the whole program shares. main() makes one, with everything it needs
// given at construction, and hands each worker what it uses.
//
// Threads, and who owns each:
//   window thread   main(): the event loop, every widget, the quit sequence (quit_program).
//   start-up        started by handle_created once the window is on screen: today's list, the
//                   QR code, the greetings; then starts the login.
//   login           login_loop: the resumed session or the QR code's polls until signed in;
//                   then starts the monitor. Started again by login_again.
//   monitor         monitor_loop on a WebReceiptSource: sync checks, the receipt pipeline,
//                   restart_program when the session is lost.
//   token ahead     the speech token fetched once the session has started.
//   announcements   AnnouncementQueue's own worker; clips (ClipFetcher), chain (ChainSender,
//                   where the build has the chain).
// The first four run on the program's ProgramWorkers and are joined when the program ends; the
// rest are joined by their owners. The settings dialog's trial runs on the dialog's own worker.
//
// States of the watch, and what changes each:
//   login     handle_created → start-up → login_loop (resume_stored_session, poll_login,
//             complete_login); login_again after a relaunch that could not begin.
//   watching  open_monitoring starts the monitor thread; SyncOutage's changes within it.
//   lost      monitor_loop, on a sync check that reports the session gone: restart_program.
//   relaunch  restart_program: the flag, the warning heard, the wait, Restart.sh started, then
//             end_after_relaunch: the tray icon taken away and the event loop left with exit
//             code 0; main() joins the workers and returns.
//   quit      quit_program (window thread): stop raised, logout (which cuts the session's
//             requests short), the reply in hand kept, the event loop left.
//
// What may be called from where: the accessors from any thread; the session by one thread at
// a time (start-up, then login, then monitor), the quit's logout excepted, as the session
// guards itself; the login texts (login_uuid, login_cookies, avatar_image) by the start-up and
// login threads only; the window through WindowView, which carries each call over to the
// window thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/connection_pool.h"
#include "http/http_settings.h"
#include "http/request_abort.h"
#include "ledger/business_day.h"
#include "ledger/ledger.h"
#include "monitor/reply_in_hand.h"
#include "monitor/sign_in_watch.h"
#include "monitor/sync_backoff.h"
#include "monitor/voice_box.h"
#include "monitor/watch_status.h"
#include "monitor/window_view.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/log.h"
#include "program/program_chain.h"
#include "program/program_workers.h"
#include "program/restart_program.h"
#include "program/window_loop.h"
#include "session/session_store.h"
#include "session/wx_session.h"
#include "text/types.h"
#include "voice/announcement_queue.h"
#include "voice/clip_fetcher.h"
#include "voice/voice.h"

namespace lanhe {

// The program's waits. Tests shorten them; the program keeps these values.
struct ProgramTimings {
    std::chrono::milliseconds greeting_pause{4000};    // between the two greetings at start
    std::chrono::milliseconds poll_retry_first{1000};  // after a login poll that got no reply
    std::chrono::milliseconds poll_retry_max{30000};   // the longest of those pauses
    RestartOptions restart_wait;                       // between the warning and the relaunch
    BackoffTiming backoff;                             // after sync checks without an answer
    std::chrono::milliseconds logout_limit = LOGOUT_TIME_LIMIT;
    // How long the relaunch after a lost session waits for the process it replaces to let go
    // of the lock, and how long a start that finds the lock taken waits for the running copy
    // to answer.
    std::chrono::milliseconds relaunch_lock_wait{10000};
    std::chrono::milliseconds answer_wait{5000};
};

// The program's timings; LANHE_GREETING_PAUSE_MS, LANHE_RESTART_WAIT_MS,
// LANHE_RELAUNCH_LOCK_WAIT_MS and LANHE_ANSWER_WAIT_MS, when set to a number of milliseconds,
// replace the greeting pause, the restart wait, the relaunch's wait for the lock and the wait
// for the running copy's answer (the tests that start the program shorten them so).
ProgramTimings timings_from_environment();

// What the program is given at its construction besides the configuration and the clock.
struct ProgramParts {
    std::filesystem::path settings_file = {};  // sz.ini, the file system's name as it is
    Text temp_folder = {};                     // where the voice keeps its files
    std::shared_ptr<AudioOutput> audio = {};
    ProgramTimings timings = {};
    // The main window as the workers see it; must outlive the program.
    WindowView* window = nullptr;
    std::string log_file = {};        // empty: the log writes nowhere
    Text clip_folder = {};            // the receipt sentences' clips; empty: none
    std::string restart_folder = {};  // where Restart.sh goes; empty: beside the executable
    // Started by the relaunch when the running executable's file is gone.
    std::vector<std::string> installed_programs = {};
    // The session kept for the next start: the state folder and the keyring (either may be
    // absent); no folder: none is kept, as in most tests.
    std::string state_folder = {};
    SecretStore* secrets = nullptr;
    // Shows the desktop notification of a lost sign-in (any thread calls it); may be empty.
    std::function<void()> notify_signed_out = {};
    // The window thread's event loop; null: none (its waits are made on the clock).
    WindowLoop* window_loop = nullptr;
    // The scanning user's picture as a JPEG; empty bytes when it does not convert. Empty: the
    // picture is shown as it came.
    std::function<Bytes(const Bytes& picture)> to_jpeg = {};
    bool voice_box_ticked = true;
    // Run in place of the monitor and the login thread (tests watch what comes before them).
    std::function<void()> monitor_thread = {};
    std::function<void()> login_thread = {};
};

class Program {
public:
    // The clock must outlive the program. Construction opens the log, the ledger and the
    // chain's sending, in the order of the members below.
    Program(const Config& config, ProgramParts parts, Clock& clock);
    // Joins the workers, then lets go of the session (destroyed) and the login's texts.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const Config& config() const { return config_; }
    Log& log() { return log_; }
    Clock& clock() { return clock_; }
    const LocalZone& zone() const { return zone_; }
    const ProgramTimings& timings() const { return timings_; }
    // Raised by the quit sequence and the relaunch: every wait of the workers ends at once.
    StopSignal& stop() { return stop_; }
    const HttpSettings& http() const { return http_; }
    // Every receipt, kept across restarts; used from any thread.
    Ledger& ledger() { return ledger_; }
    Voice& voice() { return voice_; }
    // The receipts, the warnings and the reminders, spoken one after the other.
    AnnouncementQueue& announcements() { return announcements_; }
    ClipFetcher& clip_fetcher() { return clip_fetcher_; }
    WxSession& session() { return *session_; }
    // Null when no session is kept for the next start.
    SessionStore* session_store() { return session_store_.get(); }
    // The sync reply the monitor has in hand: the quit sequence waits until it is kept.
    ReplyInHand& reply_in_hand() { return reply_in_hand_; }
    // Whether receipts are being watched; the window, the tray icon and the log follow it.
    WatchStatus& status() { return status_; }
    // The reminders while not signed in, and the unwatched time.
    SignInWatch& watch() { return watch_; }
    // The window's voice box, as the window last told it.
    VoiceBox& voice_box() { return voice_box_; }
    WindowView& window() { return *window_; }
    bool has_window() const { return window_ != nullptr; }
    // Null when there is none.
    WindowLoop* window_loop() { return window_loop_; }
    // The picture as a JPEG when it converts to one; else as it is.
    Bytes as_jpeg(const Bytes& picture) const;
    const std::filesystem::path& settings_file() const { return settings_file_; }
    const std::string& restart_folder() const { return restart_folder_; }
    const std::vector<std::string>& installed_programs() const { return installed_programs_; }

    // The desktop notification of a lost sign-in, when there is one.
    void notify_signed_out();
    // The workers. Each returns at once; the work runs until it ends or the stop is raised.
    // The login and the monitor: false when a test's stand-in ran instead.
    void start_start_up(std::function<void()> work);
    bool start_login(std::function<void()> work);
    bool start_monitor(std::function<void()> work);
    // The speech token, fetched now so that the first receipt does not wait for it.
    void fetch_speech_token_ahead();
    // Whether a worker is still under way (tests wait for the login to end).
    bool workers_busy() const { return workers_.busy(); }
    // The relaunch has begun: the tray icon goes, every worker is told to stop, and the window
    // thread leaves its event loop with exit code 0; no logout, the session being gone.
    void end_after_relaunch();
    // Stops the chain's sending and closes the ledger; what is still owed waits for the next
    // start. At the end of main(), once the event loop has ended.
    void close();

    // The login's state, named as the program has always named it: the uuid of the QR code
    // polled, the polling cookies, the scanning user's picture (start-up and login threads),
    // and the flag the quit sequence raises (read by the monitor).
    Text login_uuid;
    Text login_cookies;
    Bytes avatar_image;
    std::atomic<int> is_quitting{0};

private:
    const Config config_;
    Log log_;
    Clock& clock_;
    // The machine's time zone, which places receipts in business days.
    const SystemZone zone_;
    const ProgramTimings timings_;
    StopSignal stop_;
    // The connections kept open between requests, the sync check's long poll apart.
    ConnectionPool connections_;
    ConnectionPool long_poll_connections_;
    const HttpSettings http_;
    Ledger ledger_;
    // Before the voice, which reports its troubles to it from the announcing thread.
    WatchStatus status_;
    // Cuts the voice's phrase and token requests short at the end.
    CancelToken voice_requests_;
    Voice voice_;
    AnnouncementQueue announcements_;
    ClipFetcher clip_fetcher_{voice_};
    std::unique_ptr<WxSession> session_;
    std::unique_ptr<SessionStore> session_store_;
    ReplyInHand reply_in_hand_;
    SignInWatch watch_;
    // A till of a chain: sends the ledger's outbox to the head office; null otherwise.
    std::unique_ptr<ChainSending> chain_;
    VoiceBox voice_box_;
    WindowView* const window_;
    const std::filesystem::path settings_file_;
    const std::string restart_folder_;
    const std::vector<std::string> installed_programs_;
    const std::function<void()> notify_signed_out_;
    WindowLoop* const window_loop_;
    const std::function<Bytes(const Bytes&)> to_jpeg_;
    const std::function<void()> monitor_thread_;
    const std::function<void()> login_thread_;
    // Last, so that they are joined before anything they use goes.
    ProgramWorkers workers_;
};

}  // namespace lanhe
