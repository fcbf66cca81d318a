/*
 * Turns the Set-Cookie lines of a response into one cookie text and folds such a text into the one
 * held so far. Collecting keeps the first name=value part of each line; merging compares items by
 * name to choose between old and new, then by their whole text to drop repeats.
 */
#include "http/cookies.h"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/reply_text.h"

namespace lanhe {
namespace {

constexpr std::string_view SET_COOKIE = "Set-Cookie";
constexpr std::string_view SET_COOKIE_COLON = "Set-Cookie:";
constexpr std::string_view DELETED = "=deleted";
constexpr std::string_view SEPARATOR = "; ";

// Items of a cookie text split at ";": a ";" at the very end adds no empty last item.
std::vector<std::string_view> split_items(std::string_view text) {
    // The items are views into `text`, which must outlive them. "a=1;;b=2" gives three items, the
    // middle one empty.
    std::vector<std::string_view> items;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find(';', begin);
        if (end == std::string_view::npos) {
            items.push_back(text.substr(begin));
            break;
        }
        items.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return items;
}

Text cookie_item_of_line(std::string_view line) {
    // "Set-Cookie: a=1; Path=/" gives "a=1"; a line without ";" has no attributes to cut and is
    // kept whole but for the header name.
    if (line.find(';') == std::string_view::npos)
        return trim_spaces(replace_text(line, SET_COOKIE_COLON, ""));
    const std::size_t marker = find_text(line, SET_COOKIE_COLON);
    if (marker == std::string_view::npos) return {};
    const std::size_t value_at = marker + SET_COOKIE_COLON.size();
    const std::size_t end = line.find(';', value_at);
    return trim_spaces(line.substr(value_at, end == std::string_view::npos ? end : end - value_at));
}

}  // namespace

Text cookie_name(const Text& item) {
    return trim_spaces(std::string_view(item).substr(0, item.find('=')));
}

Text collect_set_cookies(const Text& header_block) {
    // Gives the name one spelling, since the searches below respect letter case.
    const Text block = replace_text(header_block, SET_COOKIE, SET_COOKIE, true);
    const std::string_view view(block);
    Text result;
    std::size_t begin = 0;
    // A last line without a line break is still read, as `end` then falls on the end of the text.
    while (begin <= view.size()) {
        std::size_t end = view.find("\r\n", begin);
        if (end == std::string_view::npos) end = view.size();
        const std::string_view line = view.substr(begin, end - begin);
        if (find_text(line, SET_COOKIE) != std::string_view::npos)
            result.append(cookie_item_of_line(line)).append(SEPARATOR);
        begin = end + 2;
    }
    if (!result.empty()) result.resize(result.size() - SEPARATOR.size());
    return result;
}

Text merge_cookies(Text& current, Text& incoming) {
    // "a=1; b=2" merged with "a=3; c=4" gives "a=3; c=4; b=2".
    current = remove_spaces(current);
    incoming = remove_spaces(incoming);

    // New items first, then the old items whose names are not in the list yet.
    std::vector<std::string_view> merged = split_items(incoming);
    std::unordered_set<Text> names;
    for (const std::string_view item : merged) names.insert(cookie_name(Text(item)));
    for (const std::string_view item : split_items(current)) {
        // An incoming "a=deleted" has already taken the name `a`, so the old `a` is dropped here
        // and the marker itself below.
        if (names.insert(cookie_name(Text(item))).second) merged.push_back(item);
    }

    // Deleted cookies leave nothing behind; an item repeated exactly is kept once.
    Text result;
    std::unordered_set<std::string_view> seen;
    for (const std::string_view item : merged) {
        if (item.ends_with(DELETED) || !seen.insert(item).second) continue;
        // `seen` already counts this item, so the first one kept gets no separator.
        if (seen.size() > 1) result.append(SEPARATOR);
        result.append(item);
    }
    // Assigned only now, because the merged views point into the old `current`.
    current = result;
    return result;
}

}  // namespace lanhe
