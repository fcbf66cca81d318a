/*
 * Builds the caption for a lost session from a fixed prefix and the local time, in GBK bytes.
 */
#include "monitor/disconnected_caption.h"

#include <string>

namespace lanhe {
namespace {

// Escaped bytes keep these GBK whatever the encoding of the source.
const Text YEAR = "\xC4\xEA";    // 年
const Text MONTH = "\xD4\xC2";   // 月
const Text DAY = "\xC8\xD5";     // 日
const Text HOUR = "\xCA\xB1";    // 时
const Text MINUTE = "\xB7\xD6";  // 分
const Text SECOND = "\xC3\xEB";  // 秒

Text number(int value) {
    return std::to_string(value);
}

}  // namespace

Text caption_date_text(const std::tm& t) {
    // tm_year counts from 1900 and tm_mon from 0, so 118 and 2 give 2018 and 3.
    Text text =
        number(t.tm_year + 1900) + YEAR + number(t.tm_mon + 1) + MONTH + number(t.tm_mday) + DAY;
    // Testing the smallest part first keeps zeros in the middle: 9:00:06 gives "9时0分6秒".
    if (t.tm_sec != 0)
        return text + number(t.tm_hour) + HOUR + number(t.tm_min) + MINUTE + number(t.tm_sec) +
               SECOND;
    if (t.tm_min != 0) return text + number(t.tm_hour) + HOUR + number(t.tm_min) + MINUTE;
    if (t.tm_hour != 0) return text + number(t.tm_hour) + HOUR;
    return text;
}

Text disconnected_caption() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DISCONNECTED_PREFIX + caption_date_text(local);
}

}  // namespace lanhe
