#pragma once
// The caption shown once the service reports the session lost.
#include <ctime>

#include "text/types.h"

namespace lanhe {

// "已掉线！！！！！"
inline const Text DISCONNECTED_PREFIX =
    "\xD2\xD1\xB5\xF4\xCF\xDF\xA3\xA1\xA3\xA1\xA3\xA1\xA3\xA1\xA3\xA1";

// "2018年3月24日" and then the time of day down to its last part that is not zero:
// "9时5分6秒", "9时5分", "9时", or nothing at midnight.
Text caption_date_text(const std::tm& local_time);

// DISCONNECTED_PREFIX followed by the current local date and time.
Text disconnected_caption();

}  // namespace lanhe
