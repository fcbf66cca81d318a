/*
 * Turns a live session into a text of lines and back, and puts a session read that way into a
 * WxSession. The FIELDS table drives both directions: write_stored_session walks it to emit the
 * lines, and read_line looks names up in it and runs the row's check before storing a value.
 * read_stored_session accepts a text only when every field came exactly once and the account parts
 * agree. push_part makes the reduced session left after an ending in the same form, so it goes
 * through the same writer and reader.
 */
#include "session/stored_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "http/cookies.h"
#include "http/response_cookies.h"
#include "session/reply_limits.h"
#include "session/reply_values.h"
#include "session/wx_session.h"

namespace lanhe {
namespace {

// A text whose first line differs is refused whole, so changing this drops the sessions kept
// before.
constexpr std::string_view FORMAT_LINE = "lanhe-session 1";
// Host names are at most 253 characters; a port and brackets make a few more.
constexpr std::size_t MAX_HOST_LENGTH = 262;
constexpr std::size_t MAX_NICK_NAME_BYTES = 256;
// Eighteen digits stay below the signed 64-bit limit of about 9.2e18, so strtoll cannot overflow
// on saved_at.
constexpr std::size_t MAX_TIME_DIGITS = 18;

struct Field {
    std::string_view name;
    Text StoredSession::*text;
    bool (*usable)(const Text&);
};

// The lambda takes unsigned char because isdigit is undefined for negative values, which bytes
// above 0x7F may have as plain char.
bool all_digits(std::string_view text, std::size_t longest) {
    return !text.empty() && text.size() <= longest &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Slash, at sign, space and the like are refused because the host goes straight into request
// addresses. An empty host passes here; read_stored_session then insists on session_host but not
// on push_host.
bool is_host(const Text& host) {
    return host.size() <= MAX_HOST_LENGTH &&
           host.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
               "0123456789.-:[]") == Text::npos;
}

bool is_uin(const Text& uin) {
    return uin.empty() || all_digits(uin, MAX_SYNC_KEY_DIGITS);
}

// The letter e followed by 15 digits, as in "e123456789012345", or empty, as push_part leaves it.
bool is_device_id(const Text& id) {
    return id.empty() || (id.size() == 16 && id[0] == 'e' && all_digits(id.substr(1), 15));
}

// "key_value" pairs joined by "|", as a sync reply may give them.
bool is_sync_key(const Text& key) {
    if (key.empty()) return true;
    int pairs = 0;
    // For "1_5|2_7" start goes 0, 4, 8 and the loop ends past the size of 7. The <= matters for a
    // trailing bar: "1_5|" leaves start at 4, equal to the size, and the empty last pair is
    // refused.
    for (std::size_t start = 0; start <= key.size(); ++pairs) {
        if (pairs == MAX_SYNC_KEY_PAIRS) return false;
        const std::size_t bar = std::min(key.find('|', start), key.size());
        const std::string_view pair(key.data() + start, bar - start);
        const std::size_t line = pair.find('_');
        if (line == std::string_view::npos ||
            !all_digits(pair.substr(0, line), MAX_SYNC_KEY_DIGITS) ||
            !all_digits(pair.substr(line + 1), MAX_SYNC_KEY_DIGITS))
            return false;
        start = bar + 1;
    }
    return true;
}

// Any text of one line without control characters, as the window shows a nickname.
bool is_name(const Text& name) {
    return name.size() <= MAX_NICK_NAME_BYTES &&
           std::none_of(name.begin(), name.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// Cookies the requests can carry: within the kept text's caps, of one line, without quotes.
bool is_cookie_text(const Text& cookies) {
    return cookies_within_limits(cookies) &&
           std::none_of(cookies.begin(), cookies.end(), [](unsigned char c) {
               return c < 0x20 || c == 0x7F || c == '"' || c == '\\';
           });
}

// The position of a row is its slot in the seen array, whose last slot belongs to saved_at. A new
// row therefore needs that array one longer in both places that declare it, and texts kept without
// the new field will be refused.
const std::array<Field, 11> FIELDS = {{
    {"cookies", &StoredSession::cookies, is_cookie_text},
    {"skey", &StoredSession::skey, is_usable_ticket},
    {"wxsid", &StoredSession::wxsid, is_usable_ticket},
    {"wxuin", &StoredSession::wxuin, is_uin},
    {"pass_ticket", &StoredSession::pass_ticket, is_usable_ticket},
    {"device_id", &StoredSession::device_id, is_device_id},
    {"session_host", &StoredSession::session_host, is_host},
    {"push_host", &StoredSession::push_host, is_host},
    {"sync_key", &StoredSession::sync_key, is_sync_key},
    {"user_name", &StoredSession::user_name, is_usable_ticket},
    {"nick_name", &StoredSession::nick_name, is_name},
}};

// The value of the cookie `name` in a cookie text; empty when it has none.
Text cookie_value(const Text& cookies, std::string_view name) {
    for (std::size_t start = 0; start < cookies.size();) {
        const std::size_t end = std::min(cookies.find(';', start), cookies.size());
        const Text item = cookies.substr(start, end - start);
        const std::size_t equals = item.find('=');
        // The value runs from the first equals sign to the semicolon, so further equals signs stay
        // in it: "a=b=" gives "b=".
        if (cookie_name(item) == name && equals != Text::npos) return item.substr(equals + 1);
        start = end + 1;
        while (start < cookies.size() && cookies[start] == ' ') ++start;
    }
    return {};
}

Failure<SessionError> refuse(const char* why) {
    return {SessionError::not_a_session, why};
}

// Reads one "name=value" line into its field; false for a line that names none, a field
// already read or a value that field cannot hold.
bool read_line(std::string_view line, StoredSession& stored, std::array<bool, 12>& seen) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = line.substr(0, equals);
    const Text value(line.substr(equals + 1));
    if (name == "saved_at") {
        if (seen.back() || !all_digits(value, MAX_TIME_DIGITS)) return false;
        seen.back() = true;
        stored.saved_at = std::strtoll(value.c_str(), nullptr, 10);
        return true;
    }
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i].name != name) continue;
        if (seen[i] || !FIELDS[i].usable(value)) return false;
        seen[i] = true;
        stored.*FIELDS[i].text = value;
        return true;
    }
    return false;
}

}  // namespace

// The fields are taken from one copy of the session; device_id is newly made here rather than read
// from it.
StoredSession stored_from(const WxSession& session, std::int64_t now) {
    const std::unique_ptr<WxSession> twin = session.copy();
    return {.cookies = twin->cookie_text,
            .skey = twin->skey,
            .wxsid = twin->wxsid,
            .wxuin = twin->wxuin,
            .pass_ticket = twin->pass_ticket,
            .device_id = make_device_id(),
            .session_host = twin->session_host,
            .push_host = twin->push_host,
            .sync_key = twin->sync_key,
            .user_name = twin->user_name,
            .nick_name = twin->nick_name,
            .saved_at = now};
}

// No lock is taken, hence the rule that no other thread uses the session yet. device_id and
// saved_at are not carried over.
void resume_into(WxSession& session, const StoredSession& stored) {
    session.cookie_text = stored.cookies;
    session.skey = stored.skey;
    session.wxsid = stored.wxsid;
    session.wxuin = stored.wxuin;
    session.pass_ticket = stored.pass_ticket;
    session.session_host = stored.session_host;
    session.push_host = stored.push_host;
    session.sync_key = stored.sync_key;
    session.user_name = stored.user_name;
    session.nick_name = stored.nick_name;
}

StoredSession push_part(const StoredSession& stored) {
    StoredSession kept;
    kept.wxuin = stored.wxuin;
    kept.session_host = stored.session_host;
    kept.push_host = stored.push_host;
    kept.saved_at = stored.saved_at;
    // Cookies "wxuin=5; wxsid=8; webwx_auth_ticket=t" become "wxuin=5; webwx_auth_ticket=t"; a
    // missing or empty one is skipped without a stray separator.
    for (const char* name : {"wxuin", "webwx_auth_ticket"}) {
        const Text value = cookie_value(stored.cookies, name);
        if (value.empty()) continue;
        if (!kept.cookies.empty()) kept.cookies += "; ";
        kept.cookies += name + ("=" + value);
    }
    return kept;
}

Text write_stored_session(const StoredSession& stored) {
    Text text(FORMAT_LINE);
    text += "\n";
    // Empty fields get their line too, since the reader refuses a text that lacks one.
    for (const Field& field : FIELDS) {
        text += Text(field.name) + "=" + stored.*field.text + "\n";
    }
    return text + "saved_at=" + std::to_string(stored.saved_at) + "\n";
}

Outcome<StoredSession, SessionError> read_stored_session(const Text& text) {
    if (text.size() > MAX_STORED_SESSION_BYTES) return refuse("the stored session is too long");
    const std::string_view all = text;
    // The closing newline is required so that the search in the loop below finds an end for each
    // line, the last one included.
    if (!all.starts_with(Text(FORMAT_LINE) + "\n") || !all.ends_with('\n'))
        return refuse("the stored session is of another format or cut short");
    StoredSession stored;
    std::array<bool, 12> seen{};
    for (std::size_t start = FORMAT_LINE.size() + 1; start < all.size();) {
        const std::size_t end = all.find('\n', start);
        if (!read_line(all.substr(start, end - start), stored, seen))
            return refuse("the stored session holds a field it cannot carry");
        start = end + 1;
    }
    if (!std::all_of(seen.begin(), seen.end(), [](bool read) { return read; }))
        return refuse("the stored session lacks a field");
    if (stored.wxuin.empty() || stored.session_host.empty())
        return refuse("the stored session names no account");
    // Cookies without a wxuin pass; where there is one it must match the account, or the requests
    // would mix two accounts.
    const Text cookie_uin = cookie_value(stored.cookies, "wxuin");
    if (!cookie_uin.empty() && cookie_uin != stored.wxuin)
        return refuse("the stored session's cookies are of another account");
    return Outcome<StoredSession, SessionError>::success(std::move(stored));
}

}  // namespace lanhe
