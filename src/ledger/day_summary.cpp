/*
 * Builds the GBK line that states a day's receipt count and sum in yuan.
 */
#include "ledger/day_summary.h"

#include "ledger/amount_fen.h"
#include "text/encoding.h"

namespace lanhe {

Text today_summary_text(const DayTotal& total) {
    return utf8_to_gbk("本机记录：今日" + std::to_string(total.count) + "笔，共计￥" +
                       fen_to_text(total.fen));
}

}  // namespace lanhe
