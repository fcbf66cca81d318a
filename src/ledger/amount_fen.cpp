/*
 * Turns a written amount into whole fen and back using integers only. Reading first folds the text
 * to half width, splits it at the first point, strips the separators from the yuan part and then
 * accumulates digits, so a stray character in either part ends in no value. Writing splits the fen
 * into yuan and two decimals.
 */
#include "ledger/amount_fen.h"

#include <string>

#include "text/half_width.h"

namespace lanhe {
namespace {

// Twelve digits of yuan and two decimals stay below 10^14 fen, far inside int64, so the
// accumulation cannot overflow.
constexpr std::size_t MAX_YUAN_DIGITS = 12;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The yuan part with its separators removed; nothing when a separator is misplaced.
std::optional<std::string> yuan_digits(const Text& yuan) {
    if (yuan.find(',') == Text::npos) return yuan;
    std::string digits;
    std::size_t group = 0;
    for (std::size_t i = 0; i < yuan.size(); ++i) {
        if (yuan[i] != ',') {
            digits += yuan[i];
            ++group;
            continue;
        }
        // True until a group has been closed: only the leading group may have one or two digits.
        // "1,234" passes, while "1234,567" and "1,23,456" give nothing.
        const bool first = digits.size() == group;
        if (group == 0 || group > 3 || (!first && group != 3)) return std::nullopt;
        group = 0;
    }
    if (group != 3) return std::nullopt;
    return digits;
}

}  // namespace

std::optional<std::int64_t> amount_to_fen(const Text& written) {
    const Text amount = to_half_width(written);
    const auto point = amount.find('.');
    const Text yuan = amount.substr(0, point);
    const Text cents = point == Text::npos ? Text() : amount.substr(point + 1);
    if (point != Text::npos && (cents.empty() || cents.size() > 2)) return std::nullopt;
    const auto digits = yuan_digits(yuan);
    if (!digits || digits->empty() || digits->size() > MAX_YUAN_DIGITS) return std::nullopt;
    std::int64_t fen = 0;
    for (const char c : *digits) {
        if (!is_digit(c)) return std::nullopt;
        fen = fen * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (i < cents.size() && !is_digit(cents[i])) return std::nullopt;
        // A missing decimal counts as zero, so "12.5" becomes 1250 and "8" becomes 800.
        fen = fen * 10 + (i < cents.size() ? cents[i] - '0' : 0);
    }
    return fen;
}

Text fen_to_text(std::int64_t fen) {
    const bool negative = fen < 0;
    // Negating in unsigned arithmetic keeps the smallest int64 defined, which has no positive
    // counterpart.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    const std::uint64_t cents = magnitude % 100;
    return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + (cents < 10 ? "0" : "") +
           std::to_string(cents);
}

}  // namespace lanhe
