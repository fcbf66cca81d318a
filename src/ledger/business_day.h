#pragma once
// Calendar days as the shop counts them: the local calendar day, or, for a shop that closes
// after midnight, a business day that starts at a later hour.
#include <chrono>

#include "ledger/ledger_error.h"
#include "text/types.h"

namespace lanhe {

using Day = std::chrono::year_month_day;

// The offset of local time from UTC. The machine's zone in the program, a fixed one in tests.
class LocalZone {
public:
    virtual ~LocalZone() = default;
    virtual std::chrono::seconds offset_at(std::chrono::system_clock::time_point when) const = 0;
};

class SystemZone final : public LocalZone {
public:
    std::chrono::seconds offset_at(std::chrono::system_clock::time_point when) const override;
};

class FixedZone final : public LocalZone {
public:
    explicit FixedZone(std::chrono::seconds offset) : offset_(offset) {}
    std::chrono::seconds offset_at(std::chrono::system_clock::time_point) const override {
        return offset_;
    }

private:
    std::chrono::seconds offset_;
};

// The business day an instant belongs to: its local date, taken `day_starts` after midnight.
Day business_day(std::chrono::system_clock::time_point when, const LocalZone& zone,
                 std::chrono::minutes day_starts);

// The local wall-clock time of an instant, "15:30:05".
Text local_clock_text(std::chrono::system_clock::time_point when, const LocalZone& zone);

// "2026-12-21".
Text day_text(Day day);

// Strictly "YYYY-MM-DD" naming a real date; the error says what is wrong.
Outcome<Day, LedgerError> parse_day(const std::string& text);

}  // namespace lanhe
