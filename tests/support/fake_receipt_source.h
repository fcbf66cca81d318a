#pragma once
// A source of receipt notices for tests of the monitor: each wait for news takes the next
// answer the test has given (news, nothing new, no answer, the session lost) and holds, as the
// service's long poll does, until there is one or the source is ended. Safe on any thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "monitor/receipt_source.h"

namespace lanhe::testing {

class FakeReceiptSource final : public ReceiptSource {
public:
    // The sender of every notice, the pay-notice account the source knows from its start.
    static inline const Text PAY_ACCOUNT = "@pay";

    enum class Answer { news, nothing, unanswered, lost };

    // What the next waits answer; news carries the messages the fetch then hands over, and
    // whether the service's reply for them was taken.
    void answer(Answer answer, std::vector<SyncMessage> messages = {}, bool taken = true);
    // The account's receipts, as the pay-notice account sends them.
    void news(const std::vector<Text>& notices);
    // The program ends the session (the quit's logout): a wait under way returns false.
    void end();

    // Waits (in real time, up to `limit`) until `count` waits have begun in all.
    bool wait_for_waits(std::size_t count,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    std::size_t fetches() const;

    bool wait_for_news(int& has_news) override;
    bool last_wait_answered() const override;
    void fetch_news(std::vector<SyncMessage>& messages) override;
    SyncReplyCheck last_fetch() const override;
    SourceEnd stopped() const override;
    SourceAccount account() const override;
    std::vector<Contact> known_contacts() const override;
    std::optional<std::vector<Contact>> look_up(const Text& user_name) override;

private:
    struct Scripted {
        Answer answer;
        std::vector<SyncMessage> messages;
        bool taken;
    };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Scripted> script_;
    Scripted last_{Answer::nothing, {}, true};
    std::size_t waits_ = 0;
    std::size_t fetches_ = 0;
    bool ended_ = false;
};

}  // namespace lanhe::testing
