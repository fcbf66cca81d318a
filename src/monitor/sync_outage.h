#pragma once
// A run of sync checks without the service's answer. A check that fails at once (no network,
// a captive portal, a proxy's error page, a reply the session cannot use) is no sign of life:
// once such checks have lasted long enough, the session counts as out of reach until the
// service answers again.
#include <chrono>
#include <optional>

#include "text/types.h"

namespace lanhe {

// "网络中断，正在重试…": the caption while the service is out of reach.
inline const Text OUTAGE_CAPTION =
    "\xCD\xF8\xC2\xE7\xD6\xD0\xB6\xCF\xA3\xAC\xD5\xFD\xD4\xDA\xD6\xD8\xCA\xD4\xA1\xAD";
// "收款监控网络中断": spoken once when an outage begins.
inline const Text OUTAGE_ALERT = "\xCA\xD5\xBF\xEE\xBC\xE0\xBF\xD8\xCD\xF8\xC2\xE7\xD6\xD0\xB6\xCF";
// "收款监控网络已恢复": spoken once when the service answers again after an outage.
inline const Text OUTAGE_OVER =
    "\xCA\xD5\xBF\xEE\xBC\xE0\xBF\xD8\xCD\xF8\xC2\xE7\xD2\xD1\xBB\xD6\xB8\xB4";

class SyncOutage {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    enum class Change {
        none,
        began,  // the checks have gone unanswered for the whole limit: tell the user
        ended,  // the service answered again after an outage
    };

    explicit SyncOutage(std::chrono::milliseconds lost_after) : lost_after_(lost_after) {}

    // After each sync check: whether the service answered it, and when the check ended.
    Change after_check(bool answered, TimePoint now);
    bool in_outage() const { return in_outage_; }

private:
    std::chrono::milliseconds lost_after_;
    std::optional<TimePoint> unanswered_since_;
    bool in_outage_ = false;
};

}  // namespace lanhe
