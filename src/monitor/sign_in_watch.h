#pragma once
// Whether anything watches the account. Once the program has been signed in and then is not,
// it says so every few minutes until it is signed in again, and the time in between is kept
// in the ledger, so that the shop knows when payments may have gone unheard. "Has been signed
// in" outlives the process: the ledger's open span (or the restart flag) tells a new process.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ledger/ledger.h"
#include "platform/clock.h"
#include "text/types.h"

namespace lanhe {

// "收款监控未登录，请扫描二维码登录微信": the reminder while not signed in.
inline const Text SIGN_IN_REMINDER =
    "\xCA\xD5\xBF\xEE\xBC\xE0\xBF\xD8\xCE\xB4\xB5\xC7\xC2\xBC\xA3\xAC\xC7\xEB\xC9\xA8\xC3\xE8"
    "\xB6\xFE\xCE\xAC\xC2\xEB\xB5\xC7\xC2\xBC\xCE\xA2\xD0\xC5";

struct SignInWatchOptions {
    // Between two reminders, the first one this long after the loss; zero: no reminders.
    std::chrono::minutes remind_every{3};
    // How often, while signed in, the ledger hears that the program still watches: a process
    // that dies without a word leaves its unwatched time from the last of these.
    std::chrono::milliseconds alive_every{std::chrono::minutes(1)};
};

class SignInWatch {
public:
    // Says the reminder, or shows the notification, for why nothing watches: a lost network
    // is not a lost sign-in.
    using Reminder = std::function<void(UnwatchedCause cause)>;

    // `remind` says the reminder, `notify` shows the desktop notification, the first reminder
    // of each loss only; both run on the watch's own thread. The ledger and the clock outlive
    // the watch.
    SignInWatch(Ledger& ledger, Clock& clock, SignInWatchOptions options, Reminder remind,
                Reminder notify);
    // Ends the watch's thread.
    ~SignInWatch();
    SignInWatch(const SignInWatch&) = delete;
    SignInWatch& operator=(const SignInWatch&) = delete;

    // At the program's start, before the login: the last process had been signed in when the
    // ledger holds an open span (one is opened for a process that died while watching) or
    // when it ended in a restart (`restarted`); the reminders then begin at once.
    void start(bool restarted);
    // The session is signed in and watched: the open span is closed, the reminders stop.
    void signed_in();
    // The session is no longer watched, for `cause`: a span opens, from `since` when the loss
    // is known only after a while (an outage), else from now, and the reminders begin.
    // Nothing before the first sign-in.
    void signed_out(UnwatchedCause cause,
                    std::optional<std::chrono::system_clock::time_point> since = {});
    // The program ends while signed in: its span opens; no reminder comes any more.
    void program_ending();

    // Whether reminders are due (not signed in after having been).
    bool reminding() const;

private:
    enum class Phase { idle, watching, reminding };

    void run();
    bool has_work() const;
    void enter(Phase phase);
    std::chrono::milliseconds pause_of(Phase phase) const;
    void act(Phase phase, std::unique_lock<std::mutex>& hold);

    Ledger& ledger_;
    Clock& clock_;
    const SignInWatchOptions options_;
    const Reminder remind_;
    const Reminder notify_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::idle;
    bool ended_ = false;
    bool notified_ = false;  // for this loss
    // Why nothing watches; a new process that finds a span open has not signed in yet.
    UnwatchedCause cause_ = UnwatchedCause::program_stopped;
    // Raised at every change of phase, so that the thread's pause for the last one ends.
    std::shared_ptr<StopSignal> phase_stop_ = std::make_shared<StopSignal>();
    std::thread thread_;
};

}  // namespace lanhe
