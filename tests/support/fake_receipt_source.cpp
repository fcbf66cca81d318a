/*
 * Plays back a script the test writes: one thread queues answers, and each wait_for_news moves the
 * oldest into last_, blocking while the queue is empty. The later calls last_wait_answered,
 * fetch_news, last_fetch and stopped read last_, so they speak of the latest finished wait. One
 * mutex guards the script, last_ and the counters, and one condition variable wakes both the
 * waiting source and a test in wait_for_waits.
 */
#include "support/fake_receipt_source.h"

#include "monitor/receipt_notice.h"
#include "text/encoding.h"

namespace lanhe::testing {

void FakeReceiptSource::answer(Answer answer, std::vector<SyncMessage> messages, bool taken) {
    {
        const std::lock_guard hold(mutex_);
        script_.push_back({answer, std::move(messages), taken});
    }
    changed_.notify_all();
}

void FakeReceiptSource::news(const std::vector<Text>& notices) {
    std::vector<SyncMessage> messages;
    for (const Text& notice : notices) {
        SyncMessage message;
        message.from_user_name = PAY_ACCOUNT;
        message.msg_type = APP_MESSAGE_TYPE;
        message.content = notice;
        message.from_other = 1;
        messages.push_back(std::move(message));
    }
    answer(Answer::news, std::move(messages));
}

void FakeReceiptSource::end() {
    {
        const std::lock_guard hold(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

bool FakeReceiptSource::wait_for_waits(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, limit, [&] { return waits_ >= count; });
}

std::size_t FakeReceiptSource::fetches() const {
    const std::lock_guard hold(mutex_);
    return fetches_;
}

bool FakeReceiptSource::wait_for_news(int& has_news) {
    std::unique_lock hold(mutex_);
    // Counted before blocking, so a test in wait_for_waits can tell that this wait has begun while
    // no answer is queued yet.
    ++waits_;
    changed_.notify_all();
    changed_.wait(hold, [&] { return ended_ || !script_.empty(); });
    // The end wins over answers still queued.
    if (ended_) {
        last_ = {Answer::unanswered, {}, true};
        return false;
    }
    last_ = std::move(script_.front());
    script_.pop_front();
    // A lost session leaves has_news untouched; unanswered returns true with 0, just as nothing
    // does, so last_wait_answered is what tells those two apart.
    if (last_.answer == Answer::lost) return false;
    has_news = last_.answer == Answer::news ? 1 : 0;
    return true;
}

bool FakeReceiptSource::last_wait_answered() const {
    const std::lock_guard hold(mutex_);
    return last_.answer == Answer::news || last_.answer == Answer::nothing;
}

void FakeReceiptSource::fetch_news(std::vector<SyncMessage>& messages) {
    const std::lock_guard hold(mutex_);
    ++fetches_;
    // Copied, not moved out, so a second fetch after one wait hands over the same messages.
    messages = last_.messages;
}

SyncReplyCheck FakeReceiptSource::last_fetch() const {
    const std::lock_guard hold(mutex_);
    SyncReplyCheck check;
    if (!last_.taken) check.fault = SyncReplyFault::malformed;
    return check;
}

SourceEnd FakeReceiptSource::stopped() const {
    const std::lock_guard hold(mutex_);
    if (ended_) return SourceEnd::quitting;
    if (last_.answer == Answer::lost) return SourceEnd::lost;
    if (last_.answer == Answer::unanswered) return SourceEnd::out_of_reach;
    return SourceEnd::none;
}

SourceAccount FakeReceiptSource::account() const {
    return {"@shop", gbk("澜禾小店"), "1001"};
}

std::vector<Contact> FakeReceiptSource::known_contacts() const {
    return {
        {.user_name = PAY_ACCOUNT, .nick_name = gbk("微信支付"), .alias = {}, .verify_flag = 24}};
}

std::optional<std::vector<Contact>> FakeReceiptSource::look_up(const Text&) {
    return std::vector<Contact>{};
}

}  // namespace lanhe::testing
