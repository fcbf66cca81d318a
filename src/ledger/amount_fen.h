#pragma once
// Amounts of money as whole fen, read from the notice's text without floating point, so that
// a day's total is exact.
#include <cstdint>
#include <optional>

#include "text/types.h"

namespace lanhe {

// "12.50" → 1250, "0.01" → 1, "8" → 800, "1,234.00" → 123400 (thousands separators only in
// groups of three); full-width digits, commas and points read as their ASCII forms. Nothing for
// anything else: a sign, a third decimal, letters, an empty text or more than twelve digits of
// yuan.
std::optional<std::int64_t> amount_to_fen(const Text& amount);

// 35680 → "356.80".
Text fen_to_text(std::int64_t fen);

}  // namespace lanhe
