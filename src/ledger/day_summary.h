#pragma once
// The program's own count and sum of a day, shown beside the service's summary sentence.
#include "ledger/ledger.h"

namespace lanhe {

// "本机记录：今日12笔，共计￥356.80" (GBK).
Text today_summary_text(const DayTotal& total);

}  // namespace lanhe
