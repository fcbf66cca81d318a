#pragma once
// The pause between sync checks that get no usable answer, so that a dead network or a
// session that is gone is not asked again at full speed.
#include <chrono>

namespace lanhe {

struct BackoffTiming {
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds longest_pause{30000};
    // The shortest time from one answered sync check to the next: the service holds its check
    // for about 25 s, so only a server answering at once ever meets this pause.
    std::chrono::milliseconds shortest_cycle{1000};
};

class SyncBackoff {
public:
    explicit SyncBackoff(BackoffTiming timing = {}) : timing_(timing) {}

    // After a check without an answer: the pause to make before the next one, doubling from
    // the first pause up to the longest while the failures last.
    std::chrono::milliseconds after_failure();
    // After a check that was answered: the next failure starts from the first pause again.
    void after_answer() { next_ = {}; }

private:
    BackoffTiming timing_;
    std::chrono::milliseconds next_{};
};

}  // namespace lanhe
