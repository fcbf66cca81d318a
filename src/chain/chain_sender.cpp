/*
 * Carries the rows the ledger owes to the head office from a worker thread of its own, batch by
 * batch, and takes them off the outbox once the server has them. After a failure the worker drops
 * the link and pauses before it connects again; with nothing owed it waits for wake() and gives a
 * sign of life when due. The mutex guards what other threads touch: the link's replacement, the
 * status, the progress and the wake flag. Network calls of the worker run outside it.
 */
#include "chain/chain_sender.h"

#include <algorithm>

#include "chain/chain_backoff.h"
#include "platform/random.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

// The longest the worker waits without a look at the outbox: a pause after a failure is cut
// into pieces this long so that the shop sees rows that have waited long as they come to.
constexpr milliseconds LOOK_AGAIN{10000};

Text seconds_text(steady_clock::duration span) {
    return std::to_string(duration_cast<seconds>(span).count()) + " s";
}

}  // namespace

ChainSender::ChainSender(ChainSenderOptions options, Ledger& ledger, Clock& clock, Log* log,
                         Observer changed)
    : options_(std::move(options)),
      ledger_(ledger),
      clock_(clock),
      log_(log),
      changed_(std::move(changed)) {
    // wake() merely sets a flag, so rows that come before the worker starts are not missed. The
    // worker starts last, as it uses the members at once.
    ledger_.on_owed([this] { wake(); });
    write_log("sending to the head office at " +
              utf8_to_gbk(masked_connection(options_.connection)) + " as shop " +
              options_.name.shop + ", till " + options_.name.till);
    worker_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

// The order matters: no new wake-ups, then the stop request, then the cancel that frees a worker
// held in a statement. Stopping first keeps the worker from starting over after the cancel.
ChainSender::~ChainSender() {
    ledger_.on_owed({});
    worker_.request_stop();
    cancel_statement();
    worker_.join();
}

void ChainSender::wake() {
    {
        const std::lock_guard hold(mutex_);
        woken_ = true;
    }
    rows_owed_.notify_all();
}

void ChainSender::set_status(const Text& status) {
    const std::lock_guard hold(mutex_);
    status_ = status;
}

ChainProgress ChainSender::progress() const {
    const std::lock_guard hold(mutex_);
    return progress_;
}

Text ChainSender::status_copy() const {
    const std::lock_guard hold(mutex_);
    return status_;
}

void ChainSender::run(std::stop_token stop) {
    StopSignal halt;
    // The clock's sleep takes a StopSignal, not a stop token, so the stop request is passed on to
    // it.
    const std::stop_callback on_stop(stop, [&halt] { halt.request_stop(); });
    int failures = 0;
    while (!stop.stop_requested()) {
        if (send_owed(stop)) {
            failures = 0;
            publish(true);
            wait_for_rows(stop);
            continue;
        }
        publish(false);
        pause(chain_pause(++failures, random_in_range(0, 100)), halt);
    }
    drop_link();
}

// True when the outbox is empty and the link still stands, or when a stop was asked for; false
// makes run() pause.
bool ChainSender::send_owed(const std::stop_token& stop) {
    if (!link_ && !connect()) return false;
    while (!stop.stop_requested()) {
        const auto rows = ledger_.owed(options_.batch_rows);
        // Read after the rows, so that a row added in between counts as still owed. With 250 owed
        // and batches of 100, the first batch reports 150.
        const auto summary = ledger_.owed_summary();
        if (!rows.ok() || !summary.ok()) {
            write_log("the outbox cannot be read: " + rows.error() + summary.error());
            return false;
        }
        if (rows.value().empty()) {
            tell_if_due();
            // tell_if_due drops the link when the server does not answer, so the link itself tells
            // how it went.
            return link_ != nullptr;
        }
        const auto owed_after = summary.value().count - std::ssize(rows.value());
        if (!send_batch(rows.value(), owed_after)) return false;
        publish(true);
    }
    return true;
}

bool ChainSender::send_batch(const std::vector<OwedRow>& rows, std::int64_t owed_after) {
    const auto sent = link_->send(rows, options_.name, {owed_after, status_copy()});
    if (!sent.ok()) {
        went_down(sent.error());
        drop_link();
        return false;
    }
    came_back();
    log_conflicts(sent.value());
    // The batch carried the till's line of lanhe.tills too, so the next sign of life counts from
    // here.
    last_told_ = clock_.steady_now();
    std::vector<std::int64_t> ids;
    for (const OwedRow& row : rows) ids.push_back(row.id);
    // Not removed: the rows go again, and the server, which has them, takes nothing twice.
    const auto settled = ledger_.settle(ids);
    if (!settled.ok()) write_log("the outbox cannot be cleared: " + settled.error());
    // Rows that could not be cleared count as a failure; otherwise send_owed would fetch and send
    // the same ones again without a pause.
    return settled.ok();
}

bool ChainSender::connect() {
    const auto connection = till_connection_string(options_.connection, options_.limits);
    if (!connection.ok()) {
        went_down(connection.error());
        return false;
    }
    auto opened = ChainLink::open(connection.value());
    if (!opened.ok()) {
        went_down(opened.error());
        return false;
    }
    const std::lock_guard hold(mutex_);
    link_ = std::move(opened.value());
    return true;
}

void ChainSender::drop_link() {
    // Declared before the lock, so it is destroyed after the lock is released: closing the
    // connection does not hold up progress() or set_status().
    std::unique_ptr<ChainLink> dropped;
    const std::lock_guard hold(mutex_);
    dropped = std::move(link_);
}

void ChainSender::cancel_statement() {
    // Held during the cancel so that the worker cannot destroy the link meanwhile.
    const std::lock_guard hold(mutex_);
    if (link_) link_->cancel();
}

void ChainSender::tell_if_due() {
    if (clock_.steady_now() - last_told_ < options_.sign_of_life) return;
    const auto told = link_->tell_state(options_.name, {0, status_copy()});
    if (!told.ok()) {
        went_down(told.error());
        drop_link();
        return;
    }
    came_back();
    last_told_ = clock_.steady_now();
}

void ChainSender::went_down(const Text& why) {
    // One log line an outage: later failures find the time set, and came_back() clears it.
    if (down_since_) return;
    down_since_ = clock_.steady_now();
    const auto summary = ledger_.owed_summary();
    write_log("the head office cannot be reached (" + why + "); " +
              std::to_string(summary.ok() ? summary.value().count : 0) +
              " rows owed wait in the outbox until it answers");
}

void ChainSender::came_back() {
    if (!down_since_) return;
    write_log("the head office answers again, after " +
              seconds_text(clock_.steady_now() - *down_since_));
    down_since_.reset();
}

void ChainSender::log_conflicts(const BatchOutcome& outcome) {
    for (const ChainConflict& conflict : outcome.conflicts)
        write_log("the head office holds receipt " + conflict.match_code + " of " +
                  conflict.account + " with the amount " + conflict.theirs +
                  ", this till took it with " + conflict.ours + "; the head office's row stays");
    conflicts_ += static_cast<int>(outcome.conflicts.size());
}

// 25 s is slept as 10, 10 and 5, with the progress published after each piece. New rows do not
// shorten it, a stop does.
void ChainSender::pause(milliseconds pause, const StopSignal& halt) {
    while (pause > milliseconds::zero()) {
        const milliseconds piece = std::min(pause, LOOK_AGAIN);
        if (!clock_.sleep_for(piece, halt)) return;
        pause -= piece;
        publish();
    }
}

void ChainSender::wait_for_rows(const std::stop_token& stop) {
    std::unique_lock hold(mutex_);
    // A row that came during the last send has left woken_ set, so this returns at once. The time
    // limit brings the worker back to tell_if_due even when nothing is owed.
    rows_owed_.wait_for(hold, stop, LOOK_AGAIN, [this] { return woken_; });
    woken_ = false;
}

// Without a value, reachable stays as it was. The worker alone changes progress_, so it cannot
// change between the two locks.
void ChainSender::publish(std::optional<bool> reachable) {
    const auto summary = ledger_.owed_summary();
    ChainProgress next;
    {
        const std::lock_guard hold(mutex_);
        next = progress_;
    }
    if (reachable) next.reachable = *reachable;
    next.conflicts = conflicts_;
    if (summary.ok()) {
        const auto& owed = summary.value();
        next.owed = owed.count;
        const bool long_wait =
            owed.oldest && clock_.system_now() - *owed.oldest > options_.shown_after;
        // One row past shown_after makes the whole count show: 7 owed with one old gives 7.
        next.waiting_long = long_wait ? owed.count : 0;
    }
    {
        const std::lock_guard hold(mutex_);
        if (next == progress_) return;
        progress_ = next;
    }
    // Called without the lock, so the observer may call progress().
    if (changed_) changed_(next);
}

void ChainSender::write_log(const Text& text) {
    if (log_) log_->line("chain", text);
}

}  // namespace lanhe
