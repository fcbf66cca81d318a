#pragma once
// The spoken form of a receipt amount: 12.5 is read as a decimal number, 一十二点五.
#include "text/types.h"

namespace lanhe {

// The number at the start of an amount text (full-width digits and signs count as ASCII,
// leading blanks are skipped); 0 when there is none.
double read_amount(const Text& amount);

// The money text in simplified numerals: 12.5 gives 一十二元五角整, 0 gives 零, and from
// ten thousand billion yuan on, 溢出. Negative values get 负 in front.
Text chinese_amount_text(double yuan);

// The words spoken for an amount text: 12.5 gives 一十二点五, 0 gives 零点零.
Text amount_to_speech(const Text& amount);

}  // namespace lanhe
