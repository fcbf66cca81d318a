/*
 * Parses a connection string into libpq's option list and writes it out again in two forms: one to
 * be shown, with secret values masked, and one to connect with, completed with the TLS check and
 * the time limits. Both forms walk the same kind of list, which ends at an entry with a null
 * keyword. Options the string does not set have a null value and are left out.
 */
#include "chain/chain_connection.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>

#include "text/encoding.h"

namespace lanhe {
namespace {

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

struct Parsed {
    Options options{nullptr, &PQconninfoFree};
    std::string error;
};

Parsed parse(const std::string& connection) {
    char* error = nullptr;
    Parsed parsed;
    parsed.options.reset(PQconninfoParse(connection.c_str(), &error));
    // The message is libpq's own memory and goes back through PQfreemem. When memory runs out
    // libpq may give neither list nor message, so callers judge success by the list.
    if (error) {
        parsed.error = error;
        PQfreemem(error);
    }
    return parsed;
}

// libpq's message without what it quotes from the string, which may be a password.
std::string without_quoted(std::string_view message) {
    std::string out;
    bool inside = false;
    for (const char c : message) {
        // An opening quote writes the quote and an ellipsis, a closing one only the quote: missing
        // "=" after "abc" becomes missing "…" after "…".
        if (c == '"') {
            out += inside ? "\"" : "\"…";
            inside = !inside;
        } else if (!inside && c != '\n') {
            out += c;
        }
    }
    return out;
}

// Inside single quotes libpq takes spaces and empty values as they are, but a quote or backslash
// needs a backslash before it: a'b becomes 'a\'b'.
std::string quoted_value(std::string_view value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// libpq marks its password fields with "*" in dispchar, so no list of keywords is needed here.
bool is_secret(const PQconninfoOption& option) {
    return option.dispchar && std::string_view(option.dispchar) == "*";
}

}  // namespace

std::string masked_connection(const std::string& connection) {
    const Parsed parsed = parse(connection);
    if (!parsed.options) return "(unreadable)";
    std::string shown;
    for (const PQconninfoOption* option = parsed.options.get(); option->keyword; ++option) {
        if (!option->val) continue;
        if (!shown.empty()) shown += ' ';
        shown += std::string(option->keyword) + "=" +
                 (is_secret(*option) ? std::string("***") : quoted_value(option->val));
    }
    return shown;
}

Outcome<std::string, ChainError> till_connection_string(const std::string& connection,
                                                        const ChainLimits& limits) {
    using Result = Outcome<std::string, ChainError>;
    const Parsed parsed = parse(connection);
    if (!parsed.options)
        return Result::failure(
            ChainError::unreadable,
            utf8_to_gbk("the [chain] connection cannot be read: " + without_quoted(parsed.error)));
    std::string result;
    bool has_timeout = false;
    bool has_sslmode = false;
    // The server lets the later of two equal settings win: with the shop's "-c
    // statement_timeout=5000" after the default 30000, a statement gets 5 s.
    std::string options =
        "-c statement_timeout=" + std::to_string(limits.statement_timeout.count());
    for (const PQconninfoOption* option = parsed.options.get(); option->keyword; ++option) {
        const std::string_view keyword = option->keyword;
        if (keyword == "options" && option->val) {
            options += std::string(" ") + option->val;
            // Held back from the loop's output, since the joined options are written once, at the
            // end.
            continue;
        }
        if (!option->val) continue;
        has_timeout = has_timeout || keyword == "connect_timeout";
        has_sslmode = has_sslmode || keyword == "sslmode";
        result += std::string(keyword) + "=" + quoted_value(option->val) + " ";
    }
    // libpq would otherwise try TLS without checking the server, and go on in clear text.
    if (!has_sslmode) result += "sslmode='verify-full' ";
    if (!has_timeout)
        result += "connect_timeout=" + std::to_string(limits.connect_timeout.count()) + " ";
    result += "options=" + quoted_value(options);
    return Result::success(result);
}

}  // namespace lanhe
