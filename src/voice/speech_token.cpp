#include "voice/speech_token.h"

#include <algorithm>

#include "http/object_fetch.h"
#include "http/request_abort.h"
#include "text/encoding.h"
#include "text/leading_number.h"
#include "text/reply_text.h"

namespace lanhe {
namespace {

using std::chrono::seconds;

// The token is fetched again this long before the service lets it expire (a tenth of its
// life when that is shorter), so that it never runs out during an announcement.
constexpr seconds EXPIRY_MARGIN{3600};
// A longer life than the service's 30 days is not believed.
constexpr long long LONGEST_LIFE_S = 90LL * 24 * 3600;
// The synthesis service's error number for a token it does not accept (invalid or expired).
constexpr long long TOKEN_REFUSED = 502;

struct IssuedToken {
    Text token;
    seconds life{0};  // zero: good for the announcement at hand only
};

// The number that follows "name": in a JSON reply; 0 when there is none.
long long json_number(const Text& reply, const Text& name) {
    std::size_t at = reply.find("\"" + name + "\"");
    if (at == Text::npos) return 0;
    at = reply.find_first_not_of(" \t\r\n", at + name.size() + 2);
    if (at == Text::npos || reply[at] != ':') return 0;
    at = reply.find_first_not_of(" \t\r\n", at + 1);
    return at == Text::npos ? 0 : leading_number(reply.substr(at, 24));
}

// The token service names a refused key or secret by its OAuth error; any other error is the
// service's own. A reply without either (no answer) says nothing of the service.
void report_token_reply(const Voice& voice, const Text& reply, const Text& token) {
    const Text error = text_between(reply, "\"error\":\"", "\"");
    if (error == "invalid_client" || error == "unauthorized_client" || error == "invalid_grant")
        report_speech_trouble(voice, SpeechTrouble::credentials);
    else if (!error.empty() || (token.empty() && reply.find("\"error") != Text::npos))
        report_speech_trouble(voice, SpeechTrouble::unavailable);
}

IssuedToken fetch_token(const Voice& voice, CancelToken* cancel) {
    const Text url =
        "https://" + voice.hosts.speech_token +
        "/oauth/2.0/token?grant_type=client_credentials&client_id=" + voice.speech.client_id +
        "&client_secret=" + voice.speech.client_secret;
    const Text reply =
        utf8_to_gbk(http_fetch_object(voice.http, url, {.cancel = cancel ? cancel : voice.ending}));
    IssuedToken issued{text_between(reply, "access_token\":\"", "\"")};
    report_token_reply(voice, reply, issued.token);
    const long long life = json_number(reply, "expires_in");
    if (!issued.token.empty() && life > 0) issued.life = seconds(std::min(life, LONGEST_LIFE_S));
    return issued;
}

seconds margin_of(seconds life) {
    return std::min(EXPIRY_MARGIN, life / 10);
}

// The token held while it is good; empty otherwise.
Text held_token(Voice& voice) {
    std::lock_guard hold(voice.token_mutex);
    if (voice_clock(voice).steady_now() >= voice.speech_token_expiry) return {};
    return voice.speech_token;
}

// A failed fetch leaves the token held as it was (one fetched meanwhile stays good).
void keep_token(Voice& voice, const IssuedToken& issued) {
    if (issued.token.empty()) return;
    std::lock_guard hold(voice.token_mutex);
    voice.speech_token = issued.token;
    voice.speech_token_expiry =
        voice_clock(voice).steady_now() + issued.life - margin_of(issued.life);
}

}  // namespace

Text speech_token(Voice& voice, CancelToken* cancel) {
    if (Text held = held_token(voice); !held.empty()) return held;
    // One fetch at a time; a caller that is cancelled meanwhile (an announcement past its
    // wait) stops waiting for the other's.
    std::unique_lock fetching(voice.token_fetch_mutex, std::defer_lock);
    while (!fetching.try_lock_for(std::chrono::milliseconds(20)))
        if (cancel && cancel->cancelled()) return {};
    if (Text held = held_token(voice); !held.empty()) return held;
    const IssuedToken issued = fetch_token(voice, cancel);
    keep_token(voice, issued);
    return issued.token;
}

void forget_speech_token(Voice& voice, const Text& refused) {
    std::lock_guard hold(voice.token_mutex);
    if (voice.speech_token == refused) voice.speech_token_expiry = {};
}

void fetch_speech_token_ahead(Voice& voice) {
    speech_token(voice);
}

bool is_token_refusal(const Bytes& reply) {
    return json_number(Text(reply.begin(), reply.end()), "err_no") == TOKEN_REFUSED;
}

SpeechTrouble synthesis_trouble(const Bytes& reply) {
    const long long error = json_number(Text(reply.begin(), reply.end()), "err_no");
    switch (error) {
        case 0:
            return SpeechTrouble::none;
        case TOKEN_REFUSED:
        case 6:    // no permission for the service
        case 110:  // the token is invalid
        case 111:  // the token has expired
            return SpeechTrouble::credentials;
        case 4:   // the account's request limit
        case 17:  // the daily request limit
        case 18:  // requests per second
        case 19:  // the total request limit
            return SpeechTrouble::quota;
        default:
            return SpeechTrouble::unavailable;
    }
}

}  // namespace lanhe
