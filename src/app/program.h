#pragma once
// The one owner of what the whole program shares: the configuration, the network settings,
// the voice, the one session, the login's uuid, cookies and picture, the quitting flag, the
// timings, the clock, the receipt ledger, and the window as the worker threads see it. main() makes
// one; the login, monitor and restart work are handed it.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chain/chain_sender.h"
#include "http/connection_pool.h"
#include "http/http_settings.h"
#include "ledger/business_day.h"
#include "ledger/ledger.h"
#include "monitor/reply_in_hand.h"
#include "monitor/sign_in_watch.h"
#include "monitor/sync_backoff.h"
#include "monitor/watch_status.h"
#include "monitor/window_view.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/log.h"
#include "restart_program.h"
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

class Program {
public:
    // `settings_file` is sz.ini's path, `temp_folder` where the voice keeps its files; the
    // clock must outlive the program.
    Program(const Config& config, std::filesystem::path settings_file, Text temp_folder,
            std::shared_ptr<AudioOutput> audio, ProgramTimings timings, Clock& clock);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The clean-up of the normal exit path: frees the session and the program-wide texts,
    // each only once no worker thread can still use it (what one might use is left to the end
    // of the process). Runs once, however often called.
    void release_globals();

    const Config config;
    // The connections kept open between requests: the long poll of the sync check apart from
    // the rest. Every request of the program goes through them, by `http`.
    ConnectionPool connections;
    ConnectionPool long_poll_connections;
    const HttpSettings http;
    Voice voice;
    // The receipts, the disconnection warning, the outage alert and the reminders, spoken one
    // after the other, each to its end, on the queue's own worker.
    AnnouncementQueue announcements;
    const ProgramTimings timings;
    Clock& clock;
    // The machine's time zone, which places receipts in business days.
    const SystemZone zone;
    // Whether receipts are being watched: the login, the monitor and the voice report to it;
    // the window, the tray icon and the log follow it. Used from any thread.
    WatchStatus status;
    // Every receipt, kept across restarts (`[ledger] path`); used from any thread.
    Ledger ledger;
    // A till of a chain (`[chain]`): sends the ledger's outbox to the head office; null
    // otherwise, and until start_chain().
    std::unique_ptr<ChainSender> chain;
    // Starts the sending once the log is open; nothing for a till of no chain.
    void start_chain();
    // Stops it at the end: what is still owed waits in the ledger for the next start.
    void stop_chain();
    // Shows the desktop notification of a lost sign-in; set by main() (any thread calls it).
    std::function<void()> notify_signed_out;
    // The reminders while not signed in and the unwatched time (`[alerts] remind_minutes`).
    SignInWatch watch;
    // Raised by the quit sequence: every wait of the worker threads ends at once.
    StopSignal stop;
    const std::filesystem::path settings_file;  // the file system's name, bytes as they are
    // Where Restart.sh is written (file-system encoding); empty: beside the executable.
    std::string restart_folder;
    // Started by the relaunch when the running executable's file is gone (main() sets the
    // installed program's paths; empty, as in tests, none).
    std::vector<std::string> installed_programs;
    // The program's log (main() opens it; until then, and in tests, it writes nowhere).
    Log log;

    // Used by one thread at a time: the start-up sequence, then the login thread, then the
    // monitor thread (the quit sequence's logout excepted; the session guards itself).
    // Made with the program, speaking its phrases through the voice.
    std::unique_ptr<WxSession> session;
    Text login_uuid;
    Text login_cookies;
    Bytes avatar_image;
    std::atomic<int> is_quitting{0};
    // The session kept for the next start (main() makes it in the state folder); null, as in
    // most tests, keeps none.
    std::unique_ptr<SessionStore> session_store;
    // The sync reply the monitor has in hand: the quit sequence waits until it is kept.
    ReplyInHand reply_in_hand;

    WindowView* window = nullptr;

    // When set, started in place of the monitor thread (tests watch the login alone), and in
    // place of the login thread (tests watch what comes before it).
    std::function<void()> start_monitor_thread;
    std::function<void()> start_login_thread;

    // Set once a worker thread may be inside the session, which from then on lives until the
    // process ends, and once the login thread no longer uses the login's texts.
    std::atomic<bool> workers_started{false};
    std::atomic<bool> login_finished{false};

    // Fetches the receipt sentences' clips into `voice.clip_folder` after each sign-in and
    // when a receipt found one missing; stopped before the process ends.
    ClipFetcher clip_fetcher{voice};

private:
    std::atomic<bool> released_{false};
    int chain_observer_ = 0;
};

}  // namespace lanhe
