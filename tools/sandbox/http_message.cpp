/*
 * Takes apart the text of HTTP messages: header lookup, query strings, cookies, percent escapes
 * and UTF-8. Headers, query pairs and cookies share one form, a list of name and value pairs that
 * keeps their order and any duplicates. The splitters leave values as they were sent; only
 * parameter() decodes, by running raw_parameter() and then percent_decode().
 */
#include "http_message.h"

#include <cctype>

namespace sandbox {

// The casts matter, because std::tolower is undefined for the negative values a plain char can
// have.
bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first match wins. A missing header and an empty one both give an empty string; has_header()
// tells them apart.
std::string Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return {};
}

bool Request::has_header(const std::string& name) const {
    for (const auto& entry : headers)
        if (iequals(entry.first, name)) return true;
    return false;
}

Reply text_reply(const std::string& content_type, std::string body, int status) {
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", content_type);
    reply.body = std::move(body);
    return reply;
}

HeaderList query_pairs(const std::string& query) {
    HeaderList pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string piece = query.substr(start, end - start);
        // Empty pieces are skipped and only the first '=' splits: "a=1&&b&c=x=y" gives a with "1",
        // b with "" and c with "x=y".
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            if (equals == std::string::npos)
                pairs.emplace_back(piece, "");
            else
                pairs.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        }
        start = end + 1;
    }
    return pairs;
}

// Names are compared exactly, case included and still encoded. The first of several wins, and
// found, which may be null, tells a missing parameter from an empty one.
std::string raw_parameter(const std::string& query, const std::string& name, bool* found) {
    for (const auto& [key, value] : query_pairs(query)) {
        if (key == name) {
            if (found) *found = true;
            return value;
        }
    }
    if (found) *found = false;
    return {};
}

// Decoding after the split keeps an escaped '&' inside its value: "a=1%262" gives "1&2".
std::string parameter(const std::string& query, const std::string& name, bool* found) {
    return percent_decode(raw_parameter(query, name, found));
}

std::string percent_decode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two hex digits after the '%', which also keeps std::stoi from throwing.
        // Anything else is copied unchanged: "%41" gives "A", while "%4", "%zz" and "+" stay.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

HeaderList cookie_items(const std::string& cookie_header) {
    HeaderList items;
    std::size_t start = 0;
    while (start < cookie_header.size()) {
        std::size_t end = cookie_header.find(';', start);
        if (end == std::string::npos) end = cookie_header.size();
        std::string item = cookie_header.substr(start, end - start);
        // Drops the spaces that follow each ';' so that "a=1; b=2" yields the name "b" and not "
        // b". An item of spaces alone is skipped.
        const std::size_t first = item.find_first_not_of(' ');
        item = first == std::string::npos ? "" : item.substr(first);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            if (equals == std::string::npos)
                items.emplace_back(item, "");
            else
                items.emplace_back(item.substr(0, equals), item.substr(equals + 1));
        }
        start = end + 1;
    }
    return items;
}

bool is_valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits tell how many bytes follow: 0xE8 >> 4 is 14, so two. Each of
        // those must begin with the bits 10, as 0xB0 and 0xA2 do. A continuation byte in the lead
        // position gives -1, and a sequence cut off by the end of the text fails too.
        const int extra = byte < 0x80         ? 0
                          : (byte >> 5) == 6  ? 1
                          : (byte >> 4) == 14 ? 2
                          : (byte >> 3) == 30 ? 3
                                              : -1;
        if (extra < 0) return false;
        for (std::size_t k = 1; k <= static_cast<std::size_t>(extra); ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace sandbox
