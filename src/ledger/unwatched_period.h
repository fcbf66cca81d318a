#pragma once
// A span of time in which the program did not watch the account, so payments may have gone
// unheard: from the loss of the session or the program's end to the next sign-in.
#include <chrono>
#include <optional>
#include <string_view>

#include "ledger/business_day.h"
#include "text/types.h"

namespace lanhe {

enum class UnwatchedCause {
    session_lost,     // the service ended the session
    program_ended,    // the user quit, or the program was told to end
    program_stopped,  // the program ended without a word (killed, a crash, the power gone)
    login_refused,    // the service refused the sign-in
    network_down,     // the service could not be reached
    other,            // a cause this program does not know, written by a newer one
};

struct UnwatchedPeriod {
    std::chrono::system_clock::time_point start;
    std::optional<std::chrono::system_clock::time_point> end;  // none while it lasts
    UnwatchedCause cause = UnwatchedCause::other;
    Text cause_text;  // as kept in the file, GBK: "掉线"
    // Given by the ledger as it reads the span: the business day of its start, and the local
    // times of its start and end ("10:02:00"; the end's empty while it lasts).
    Day day{};
    Text start_clock;
    Text end_clock;
};

// The short code kept in the file for a cause ("session_lost"), and back; other for a code
// this program does not know.
std::string_view unwatched_cause_code(UnwatchedCause cause);
UnwatchedCause unwatched_cause_of_code(std::string_view code);

// The shop's word for a cause (GBK): "掉线", "程序退出", "程序意外中断", "登录被拒", "网络中断".
Text unwatched_cause_text(UnwatchedCause cause);

}  // namespace lanhe
