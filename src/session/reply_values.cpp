#include "session/reply_values.h"

#include <array>
#include <limits>
#include <string_view>

#include "session/identifiers.h"
#include "session/wx_session.h"

namespace lanhe {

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

long long leading_number(const Text& text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) {
        at = 1;
    }
    constexpr long long most = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? -value : value;
}

Text make_device_id() {
    return "e" + random_digits(15);
}

}  // namespace lanhe
