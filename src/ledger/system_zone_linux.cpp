/*
 * Reads the local offset at an instant from tm_gmtoff, in seconds east of UTC: UTC+8 gives 28800.
 */
#include <ctime>

#include "ledger/business_day.h"

namespace lanhe {

std::chrono::seconds SystemZone::offset_at(std::chrono::system_clock::time_point when) const {
    const std::time_t stamp = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (!localtime_r(&stamp, &local)) return std::chrono::seconds(0);
    return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace lanhe
