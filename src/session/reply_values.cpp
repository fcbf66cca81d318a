#include "session/reply_values.h"

#include <array>
#include <string_view>

#include "session/identifiers.h"
#include "session/wx_session.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

constexpr std::string_view ESCAPED_ZERO = "\\u0000";

// One piece of a JSON string's text (between its quotes, escapes still in it) as plain text.
Text piece_text(std::string_view utf8_piece) {
    JsonObject piece;
    piece.parse(utf8_to_gbk("{\"v\":\"" + std::string(utf8_piece) + "\"}"));
    return piece.get_text("v");
}

}  // namespace

Text text_keeping_zeros(const JsonObject& reply, const Text& path) {
    if (reply.type_of(path) != JSON_STRING) return reply.get_text(path);
    // Its JSON form writes a NUL as \u0000; in UTF-8 no byte of a character is a backslash.
    const std::string json = gbk_to_utf8(reply.get_text(path, true));
    if (json.find(ESCAPED_ZERO) == std::string::npos) return reply.get_text(path);
    const std::string_view inside = std::string_view(json).substr(1, json.size() - 2);
    Text text;
    std::size_t from = 0;
    for (std::size_t at = 0; at < inside.size(); ++at) {
        if (inside[at] != '\\') continue;
        if (inside.substr(at, ESCAPED_ZERO.size()) != ESCAPED_ZERO) {
            ++at;  // an escape of another character, a backslash among them
            continue;
        }
        text += piece_text(inside.substr(from, at - from));
        text += '\0';
        from = at + ESCAPED_ZERO.size();
        at = from - 1;
    }
    return text + piece_text(inside.substr(from));
}

int first_login_code(const Text& reply) {
    struct Code {
        std::string_view text;
        int result;
    };
    static constexpr std::array<Code, 4> codes{{{"408", LOGIN_WAITING},
                                                {"201", LOGIN_SCANNED},
                                                {"200", LOGIN_CONFIRMED},
                                                {"400", LOGIN_EXPIRED}}};
    int result = LOGIN_NO_CODE;
    std::size_t first = Text::npos;
    for (const Code& code : codes) {
        const std::size_t at = reply.find(code.text);
        if (at < first) {
            first = at;
            result = code.result;
        }
    }
    return result;
}

Text make_device_id() {
    return "e" + random_digits(15);
}

}  // namespace lanhe
