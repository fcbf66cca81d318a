/*
 * Translates causes to stored codes and display words, and codes back to causes, through one table
 * searched in order.
 */
#include "ledger/unwatched_period.h"

#include <array>

#include "text/encoding.h"

namespace lanhe {
namespace {

struct CauseName {
    UnwatchedCause cause;
    std::string_view code;
    const char* text_utf8;
};

// `other` must stay last, because name_of falls back to the final entry. The array's size has to
// grow with a new cause.
constexpr std::array<CauseName, 6> CAUSES = {{
    {UnwatchedCause::session_lost, "session_lost", "掉线"},
    {UnwatchedCause::program_ended, "program_ended", "程序退出"},
    {UnwatchedCause::program_stopped, "program_stopped", "程序意外中断"},
    {UnwatchedCause::login_refused, "login_refused", "登录被拒"},
    {UnwatchedCause::network_down, "network_down", "网络中断"},
    {UnwatchedCause::other, "other", "其他原因"},
}};

const CauseName& name_of(UnwatchedCause cause) {
    for (const CauseName& name : CAUSES)
        if (name.cause == cause) return name;
    return CAUSES.back();
}

}  // namespace

std::string_view unwatched_cause_code(UnwatchedCause cause) {
    return name_of(cause).code;
}

UnwatchedCause unwatched_cause_of_code(std::string_view code) {
    for (const CauseName& name : CAUSES)
        if (name.code == code) return name.cause;
    // The unknown code itself is not kept: "abc" becomes other, which unwatched_cause_code writes
    // as "other".
    return UnwatchedCause::other;
}

Text unwatched_cause_text(UnwatchedCause cause) {
    return utf8_to_gbk(name_of(cause).text_utf8);
}

}  // namespace lanhe
