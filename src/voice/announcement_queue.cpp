/*
 * Queues announcements and speaks them on one worker thread, in order. receipts, news and phrase
 * add items under mutex_ and wake the worker; run takes the front item, speaks it without the lock
 * and waits for its sound to end before counting it in heard_. wait_heard compares that count with
 * handed_, so each queued item must raise handed_ exactly once.
 */
#include "voice/announcement_queue.h"

#include <string>

#include "text/encoding.h"
#include "voice/announce.h"
#include "voice/speech_cache.h"
#include "voice/spoken_amount.h"

namespace lanhe {
namespace {

// The added zero keeps two decimals: 1205 fen has 5 cents and becomes "12.05".
Text yuan_text(std::int64_t fen) {
    const std::int64_t cents = fen % 100;
    return std::to_string(fen / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

}  // namespace

Text rest_of_receipts_text(int count, std::int64_t fen) {
    static const Text lead = gbk("另有");
    static const Text middle = gbk("笔收款到账，共计");
    static const Text tail = gbk("元");
    return lead + std::to_string(count) + middle + amount_to_speech(yuan_text(fen)) + tail;
}

AnnouncementQueue::AnnouncementQueue(Speak speak, Playing playing, Clock& clock)
    : speak_(std::move(speak)),
      playing_(std::move(playing)),
      clock_(clock),
      worker_([this](std::stop_token stop) { run(stop); }) {}

// The callbacks keep a reference to `voice`, which must therefore outlive the queue.
AnnouncementQueue::AnnouncementQueue(Voice& voice)
    : AnnouncementQueue(
          [&voice](const Text& text, bool fixed_phrase) {
              if (fixed_phrase)
                  speak_text(voice, text);
              else
                  announce(voice, text, 0);
          },
          [&voice] { return voice.audio && voice.audio->playing(); }, voice_clock(voice)) {}

AnnouncementQueue::~AnnouncementQueue() {
    // Ends the worker's sleep between looks at a playing sound; the stop request below ends its
    // wait for new items. A speak_ call under way is still waited for by the join.
    ending_.request_stop();
    worker_.request_stop();
    worker_.join();
}

// Takes no lock itself: the caller must hold mutex_.
int AnnouncementQueue::receipts_waiting() const {
    int count = 0;
    for (const Item& item : waiting_) count += item.receipts;
    return count;
}

// A receipt after the first ones waiting joins the rest that waits last in the queue, or
// begins it; a receipt whose sum is unknown is told on its own.
void AnnouncementQueue::receipts(std::vector<ReceiptAnnouncement> announcements) {
    if (announcements.empty()) return;
    {
        std::lock_guard hold(mutex_);
        for (ReceiptAnnouncement& receipt : announcements) {
            // Five receipts with known sums, handed to an empty queue, become three items of their
            // own and a fourth that tells the last two, so handed_ grows by four.
            const bool rest = receipt.fen && receipts_waiting() >= RECEIPTS_SPOKEN_ONE_BY_ONE;
            // Only the last item may take in another receipt; when news has been queued behind the
            // rest, a new item begins and the order is kept.
            if (rest && !waiting_.empty() && waiting_.back().rest) {
                ++waiting_.back().receipts;
                waiting_.back().fen += *receipt.fen;
                continue;
            }
            waiting_.push_back({std::move(receipt.text), false, 1, rest, receipt.fen.value_or(0)});
            ++handed_;
        }
    }
    changed_.notify_all();
}

void AnnouncementQueue::news(Text text) {
    push({std::move(text), false});
}

void AnnouncementQueue::phrase(Text text) {
    push({std::move(text), true});
}

void AnnouncementQueue::push(Item item) {
    {
        std::lock_guard hold(mutex_);
        waiting_.push_back(std::move(item));
        ++handed_;
    }
    changed_.notify_all();
}

bool AnnouncementQueue::wait_heard(const StopSignal& stop) {
    std::unique_lock hold(mutex_);
    // Fixing the target now keeps items queued later from prolonging the wait.
    const std::uint64_t target = handed_;
    while (heard_ < target) {
        if (stop.stop_requested()) return false;
        // The timed wait returns regularly so that `stop` is looked at even when nothing notifies
        // changed_.
        changed_.wait_for(hold, SOUND_END_LOOK);
    }
    return true;
}

Text AnnouncementQueue::Item::spoken() const {
    // A rest item holding a single receipt still speaks that receipt's own text.
    return rest && receipts > 1 ? rest_of_receipts_text(receipts, fen) : text;
}

void AnnouncementQueue::run(std::stop_token stop) {
    for (;;) {
        Item item;
        {
            std::unique_lock hold(mutex_);
            // At the end what still waits is dropped, though the wait's condition holds.
            if (!changed_.wait(hold, stop, [this] { return !waiting_.empty(); }) ||
                stop.stop_requested())
                return;
            item = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Speaking happens outside the lock, so others can hand over announcements meanwhile.
        speak_(item.spoken(), item.fixed_phrase);
        wait_for_sound_end();
        {
            std::lock_guard hold(mutex_);
            ++heard_;
        }
        changed_.notify_all();
    }
}

// The player halts what it plays when it is given the next sound: the next announcement waits
// until this one has been heard, up to LONGEST_SOUND.
void AnnouncementQueue::wait_for_sound_end() {
    const auto give_up = clock_.steady_now() + LONGEST_SOUND;
    while (playing_() && clock_.steady_now() < give_up)
        if (!clock_.sleep_for(SOUND_END_LOOK, ending_)) return;
}

}  // namespace lanhe
