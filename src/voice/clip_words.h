#pragma once
// Which clips speak a receipt: the words of the spoken amounts and the receipt sentence's
// fixed parts, each a clip of its own, and the carrier clips, two syllables kept whole where
// the first changes its tone before the second (一 before 十 百 千 万 亿, 五 and 九 before
// 百 and 点), which a clip of the syllable alone would speak wrongly.
#include <optional>
#include <vector>

#include "text/types.h"

namespace lanhe {

// The receipt sentence's parts around the spoken amount, in UTF-8.
inline constexpr const char* RECEIPT_OPENING = "微信收款到账";
inline constexpr const char* RECEIPT_CLOSING = "元，欢迎再次光临！";

// Every clip, in GBK, in the order they are fetched: the fixed parts first, then the
// numerals and units, then the carriers.
const std::vector<Text>& clip_texts();

// The clips that speak `text` (GBK) in three groups: the opening, the amount's words, the
// closing. Nothing when the text is not a receipt sentence or holds a word without a clip.
std::optional<std::vector<std::vector<Text>>> receipt_clips(const Text& text);

}  // namespace lanhe
