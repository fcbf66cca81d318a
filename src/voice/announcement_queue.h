#pragma once
// The announcements that carry news, spoken one after the other on a worker of their own, each
// heard to its end before the next begins: an announcement cut off by the next one is a payment
// unheard. Whoever hands one over goes on at once; the monitor goes on to its next sync check.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

// How many receipts waiting in the queue are spoken one by one; those after them are told in
// one announcement, rest_of_receipts_text.
inline constexpr int RECEIPTS_SPOKEN_ONE_BY_ONE = 3;
// The longest a sound is waited for before the next announcement plays.
inline constexpr std::chrono::seconds LONGEST_SOUND{30};
// How often the end of a sound is looked for.
inline constexpr std::chrono::milliseconds SOUND_END_LOOK{20};

// "另有" + count + "笔收款到账，共计" + the sum in Chinese words + "元".
Text rest_of_receipts_text(int count, std::int64_t fen);

// One receipt's announcement; `fen` its amount as the ledger reads it (nothing when it cannot:
// such a receipt is always spoken on its own, as no sum could hold it).
struct ReceiptAnnouncement {
    Text text;
    std::optional<std::int64_t> fen;
};

class AnnouncementQueue {
public:
    // Speaks one text and returns once its sound has started or been given up: through the
    // online voice, or from the speech cache for a fixed phrase.
    using Speak = std::function<void(const Text& text, bool fixed_phrase)>;
    // Whether a sound still plays.
    using Playing = std::function<bool()>;

    // Waits for the end of sounds on `clock`, which outlives the queue.
    AnnouncementQueue(Speak speak, Playing playing, Clock& clock);
    // The voice's announce and speak_text, its audio output and clock.
    explicit AnnouncementQueue(Voice& voice);
    // What still waits is dropped; the worker ends and is joined.
    ~AnnouncementQueue();
    AnnouncementQueue(const AnnouncementQueue&) = delete;
    AnnouncementQueue& operator=(const AnnouncementQueue&) = delete;

    // The receipts of one sync reply, in their order.
    void receipts(std::vector<ReceiptAnnouncement> announcements);
    // News through the online voice: the disconnection warning, the outage alert.
    void news(Text text);
    // A fixed phrase from the speech cache: the reminders.
    void phrase(Text text);
    // Waits until everything handed over so far has been heard, or `stop` is raised (looked at
    // every SOUND_END_LOOK); whether it was heard.
    bool wait_heard(const StopSignal& stop);

private:
    struct Item {
        Text text;
        bool fixed_phrase = false;
        // How many receipts the announcement tells: 1 for a receipt's own, 0 for news. The
        // receipts after the first ones waiting are told as one, with their sum.
        int receipts = 0;
        bool rest = false;
        std::int64_t fen = 0;

        Text spoken() const;
    };

    void push(Item item);
    int receipts_waiting() const;
    void run(std::stop_token stop);
    void wait_for_sound_end();

    const Speak speak_;
    const Playing playing_;
    Clock& clock_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Item> waiting_;
    std::uint64_t handed_ = 0;  // announcements handed over, receipts told as one counting once
    std::uint64_t heard_ = 0;
    StopSignal ending_;
    std::jthread worker_;  // last: started once everything it uses is there
};

}  // namespace lanhe
