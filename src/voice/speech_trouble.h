#pragma once
// What the online speech service last said of the program's requests, so that the user learns
// why the announcements come in the local voice.
namespace lanhe {

enum class SpeechTrouble {
    none,         // the service speaks
    credentials,  // the key or the secret is refused, or the token is not accepted
    quota,        // the account's daily or total allowance is used up
    unavailable,  // the service answered with an error of its own
};

}  // namespace lanhe
