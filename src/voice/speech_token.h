#pragma once
// The synthesis service's access token: fetched once and kept for as long as the service says
// it holds (less a margin), fetched again when it runs out or the service refuses it.
#include "text/types.h"
#include "voice/voice.h"

namespace lanhe {

class CancelToken;

// The token held, fetched first when none is held or it has run out; empty when the token
// service gave none.
Text speech_token(Voice& voice, CancelToken* cancel = nullptr);

// Forgets `refused` when it is still the token held, so that the next call fetches another.
void forget_speech_token(Voice& voice, const Text& refused);

// Fetches a token now unless one is held, so that the first announcement does not wait for
// it. For a worker thread: it blocks for the token request.
void fetch_speech_token_ahead(Voice& voice);

// Whether a synthesis reply is the service's refusal of the token (invalid or expired).
bool is_token_refusal(const Bytes& reply);

// What a synthesis reply that carries no audio says: its error number as credentials (a
// refused token or permission), quota (a request limit reached) or another error; none when
// it carries no error number (no reply at all).
SpeechTrouble synthesis_trouble(const Bytes& reply);

}  // namespace lanhe
