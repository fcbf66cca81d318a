#include "session/reply_values.h"

#include <array>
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

Text make_device_id() {
    return "e" + random_digits(15);
}

}  // namespace lanhe
