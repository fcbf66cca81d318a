#include "monitor/sign_in_watch.h"

namespace lanhe {

SignInWatch::SignInWatch(Ledger& ledger, Clock& clock, SignInWatchOptions options, Reminder remind,
                         Reminder notify)
    : ledger_(ledger),
      clock_(clock),
      options_(options),
      remind_(std::move(remind)),
      notify_(std::move(notify)) {}

SignInWatch::~SignInWatch() {
    {
        const std::lock_guard hold(mutex_);
        ended_ = true;
        enter(Phase::idle);
    }
    if (thread_.joinable()) thread_.join();
}

void SignInWatch::start(bool restarted) {
    const std::lock_guard hold(mutex_);
    if (thread_.joinable() || ended_) return;
    const auto open = ledger_.recover_unwatched();
    const bool was_signed_in = restarted || (open.ok() && open.value().has_value());
    if (was_signed_in) enter(Phase::reminding);
    thread_ = std::thread([this] { run(); });
}

void SignInWatch::signed_in() {
    const std::lock_guard hold(mutex_);
    if (ended_) return;
    // The program goes on watching even when the file cannot take the span; the ledger
    // tells the window of its problem.
    static_cast<void>(ledger_.end_unwatched(clock_.system_now()));
    notified_ = false;
    enter(Phase::watching);
}

void SignInWatch::signed_out(UnwatchedCause cause,
                             std::optional<std::chrono::system_clock::time_point> since) {
    const std::lock_guard hold(mutex_);
    if (ended_ || phase_ != Phase::watching) return;
    // The ledger tells of a span it cannot take, as above.
    static_cast<void>(ledger_.begin_unwatched(cause, since.value_or(clock_.system_now())));
    cause_ = cause;
    enter(Phase::reminding);
}

void SignInWatch::program_ending() {
    const std::lock_guard hold(mutex_);
    if (phase_ == Phase::watching)  // the ledger tells of a span it cannot take
        static_cast<void>(
            ledger_.begin_unwatched(UnwatchedCause::program_ended, clock_.system_now()));
    ended_ = true;
    enter(Phase::idle);
}

bool SignInWatch::reminding() const {
    const std::lock_guard hold(mutex_);
    return phase_ == Phase::reminding;
}

// With the mutex held.
void SignInWatch::enter(Phase phase) {
    phase_ = phase;
    phase_stop_->request_stop();
    phase_stop_ = std::make_shared<StopSignal>();
    changed_.notify_all();
}

bool SignInWatch::has_work() const {
    return phase_ == Phase::watching ||
           (phase_ == Phase::reminding && options_.remind_every.count() > 0);
}

std::chrono::milliseconds SignInWatch::pause_of(Phase phase) const {
    return phase == Phase::watching ? options_.alive_every : options_.remind_every;
}

void SignInWatch::run() {
    std::unique_lock hold(mutex_);
    for (;;) {
        changed_.wait(hold, [this] { return ended_ || has_work(); });
        if (ended_) return;
        const Phase phase = phase_;
        const std::shared_ptr<StopSignal> stop = phase_stop_;
        hold.unlock();
        const bool passed = clock_.sleep_for(pause_of(phase), *stop);
        hold.lock();
        // A sign-in, a loss or the end meanwhile: the pause is for what is now past.
        if (passed && stop == phase_stop_) act(phase, hold);
    }
}

// Speaks and writes without the mutex, so that a sign-in is never held up by the voice.
void SignInWatch::act(Phase phase, std::unique_lock<std::mutex>& hold) {
    if (phase == Phase::watching) {
        hold.unlock();
        // The ledger tells of a mark it cannot write.
        static_cast<void>(ledger_.keep_watching(clock_.system_now()));
        hold.lock();
        return;
    }
    const bool first = !notified_;
    notified_ = true;
    const UnwatchedCause cause = cause_;
    hold.unlock();
    if (first && notify_) notify_(cause);
    if (remind_) remind_(cause);
    hold.lock();
}

}  // namespace lanhe
