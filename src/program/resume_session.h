#pragma once
// The session that comes back: kept after every sign-in and sync, continued at the next start
// without a scan while the service still holds it, and cut down to the account alone when it
// ends.
#include "text/types.h"

namespace lanhe {

class Program;

// Keeps what the signed-in session holds now for the next start: after a sign-in
// (`signed_in`), or after a sync unless the session has ended meanwhile.
void keep_session(Program& program, bool signed_in = false);
// The session ended (a quit, a lost session): keeps only the account, its host and the cookies
// that let the service ask the phone to confirm the next login.
void keep_push_part(Program& program);
// "忘记此账号": removes everything kept.
void forget_account(Program& program);

// A login the phone is asked to confirm with one tap, polled beside the QR code's.
struct PhonePrompt {
    Text uuid;  // empty: none is asked for, or it is over
    Text cookies;
};

// At start, with a kept session that the service takes up again (a sync check with its
// tickets and sync key answered with retcode 0): the session continues with the kept sync
// key, so that what came meanwhile is fetched, and the monitor starts; true then. A session
// the service refuses keeps only its account; one that gets no answer stays kept for the
// next start. False in both cases, and the QR code signs in; where the account is known
// (a refused session, or one kept after a quit or a loss) the phone is asked too, once,
// and `prompt` is what to poll.
bool resume_stored_session(Program& program, PhonePrompt& prompt);

// One poll of the phone's prompt; true once the confirmed login is signed in. A prompt that
// expires or whose login is refused is dropped, and the QR code alone stays.
bool poll_phone_prompt(Program& program, PhonePrompt& prompt);

// "已恢复上次的登录（" + minutes + " 分钟前）".
Text resumed_text(long long minutes);

}  // namespace lanhe
