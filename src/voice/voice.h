#pragma once
// The voice: what the announcements and the spoken phrases need, handed over once at start,
// and the access token that each announcement fetches anew.
#include <memory>
#include <mutex>

#include "http/http_settings.h"
#include "platform/audio_output.h"
#include "platform/config.h"
#include "text/types.h"

namespace lanhe {

struct Voice {
    ServiceHosts hosts;
    SpeechSettings speech;
    HttpSettings http;
    // Where the speech files are kept; ends with "/".
    Text temp_folder;
    // What the sounds play through; null: nothing is played, the requests are still made.
    std::shared_ptr<AudioOutput> audio;

    // The access token of the latest announcement; every call of `announce` overwrites it,
    // holding `announce_mutex`.
    Text speech_token;
    // Announcements follow one another: the token of one is never mixed into another.
    std::mutex announce_mutex;
};

}  // namespace lanhe
