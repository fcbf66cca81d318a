#include <ctime>

#include "ledger/business_day.h"

namespace lanhe {

// The C library of Windows keeps no offset in its local time: the offset is that local time
// read as UTC, less the instant.
std::chrono::seconds SystemZone::offset_at(std::chrono::system_clock::time_point when) const {
    const std::time_t stamp = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (localtime_s(&local, &stamp) != 0) return std::chrono::seconds(0);
    return std::chrono::seconds(_mkgmtime(&local) - stamp);
}

}  // namespace lanhe
