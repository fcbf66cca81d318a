/*
 * Cuts a receipt sentence into the clips that speak it and lists the clips there are.
 * receipt_clips strips the fixed opening and closing, and amount_clips walks what lies between
 * from left to right, taking the clip that clip_at finds at each point. Plan and list draw on the
 * same tables, turned into GBK once on first use, so a plan names no word that clip_texts() lacks.
 */
#include "voice/clip_words.h"

#include "text/encoding.h"

namespace lanhe {
namespace {

constexpr const char* SYLLABLES[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八",
                                     "九", "十", "百", "千", "万", "亿", "点", "负"};
constexpr const char* CARRIERS[] = {"一十", "一百", "一千", "一万", "一亿",
                                    "五百", "九百", "五点", "九点"};

template <std::size_t N>
std::vector<Text> gbk_list(const char* const (&texts)[N]) {
    std::vector<Text> out;
    for (const char* text : texts) out.push_back(gbk(text));
    return out;
}

const std::vector<Text>& syllables() {
    static const std::vector<Text> texts = gbk_list(SYLLABLES);
    return texts;
}

const std::vector<Text>& carriers() {
    static const std::vector<Text> texts = gbk_list(CARRIERS);
    return texts;
}

// The clip that `words` starts with at `at`: a carrier when one fits, else a syllable.
const Text* clip_at(const Text& words, std::size_t at) {
    // Carriers come first, or 五 would match before 五点 is tried: 一十五点五 becomes 一十, 五点, 五.
    for (const auto* list : {&carriers(), &syllables()})
        for (const Text& clip : *list)
            if (words.compare(at, clip.size(), clip) == 0) return &clip;
    return nullptr;
}

std::optional<std::vector<Text>> amount_clips(const Text& words) {
    std::vector<Text> clips;
    for (std::size_t at = 0; at < words.size();) {
        const Text* clip = clip_at(words, at);
        if (!clip) return std::nullopt;
        clips.push_back(*clip);
        // Stepping by whole clips keeps `at` on the first byte of a GBK character.
        at += clip->size();
    }
    if (clips.empty()) return std::nullopt;
    return clips;
}

}  // namespace

const std::vector<Text>& clip_texts() {
    static const std::vector<Text> texts = [] {
        std::vector<Text> out{gbk(RECEIPT_OPENING), gbk(RECEIPT_CLOSING)};
        out.insert(out.end(), syllables().begin(), syllables().end());
        out.insert(out.end(), carriers().begin(), carriers().end());
        return out;
    }();
    return texts;
}

std::optional<std::vector<std::vector<Text>>> receipt_clips(const Text& text) {
    static const Text opening = gbk(RECEIPT_OPENING);
    static const Text closing = gbk(RECEIPT_CLOSING);
    // The size test leaves at least one byte for the amount and keeps the subtraction below from
    // wrapping.
    if (text.size() <= opening.size() + closing.size() || !text.starts_with(opening) ||
        !text.ends_with(closing))
        return std::nullopt;
    const auto amount =
        amount_clips(text.substr(opening.size(), text.size() - opening.size() - closing.size()));
    if (!amount) return std::nullopt;
    return std::vector<std::vector<Text>>{{opening}, *amount, {closing}};
}

}  // namespace lanhe
