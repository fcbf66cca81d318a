#pragma once
// What a later start needs to continue the signed-in session without a scan, and the text it
// is kept as. The text is read back as warily as a reply of the service: a store that was
// tampered with or cut short gives no session at all, never one that would send broken
// requests.
#include <cstdint>

#include "session/session_error.h"
#include "text/types.h"

namespace lanhe {

class WxSession;

struct StoredSession {
    Text cookies;  // the session's cookie text
    Text skey;
    Text wxsid;
    Text wxuin;
    Text pass_ticket;
    Text device_id;     // the client's id when it was kept (each request still makes its own)
    Text session_host;  // the web host the session signed in on
    Text push_host;
    Text sync_key;  // the key of the last sync
    Text user_name;
    Text nick_name;
    std::int64_t saved_at = 0;  // Unix seconds of the sign-in or sync it was kept after

    // Whether it still carries the tickets of a live session; after a quit only what asks the
    // phone to confirm a new login is kept.
    bool has_tickets() const { return !skey.empty() && !wxsid.empty() && !pass_ticket.empty(); }
};

// The largest store read at all: the cookies' cap and a few hundred letters more.
inline constexpr std::size_t MAX_STORED_SESSION_BYTES = 16u << 10;

// What a signed-in session holds now, saved at `now` (Unix seconds).
StoredSession stored_from(const WxSession& session, std::int64_t now);
// Puts a stored session's tickets, cookies, hosts, key and names into `session`, before any
// other thread uses it.
void resume_into(WxSession& session, const StoredSession& stored);

// What is left of a session after the user signed out: the account, its web host and the
// cookies that let the service ask the phone (the uin and the auth ticket), nothing else.
StoredSession push_part(const StoredSession& stored);

// The store's text: a first line naming the format, then one "name=value" line a field.
Text write_stored_session(const StoredSession& stored);
// The session a store's text holds; a failure (`not_a_session`), saying what is wrong, for a
// text that is not
// one: too long, another format, a field missing or twice, a ticket or host with characters
// the requests cannot carry, a sync key past the reply limits, cookies past their cap, or
// cookies of another account than the uin.
Outcome<StoredSession, SessionError> read_stored_session(const Text& text);

}  // namespace lanhe
