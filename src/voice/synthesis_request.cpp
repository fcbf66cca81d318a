/*
 * Builds the synthesis query by joining strings; it sends nothing itself.
 */
#include "voice/synthesis_request.h"

#include <string>

#include "platform/random.h"
#include "text/encoding.h"

namespace lanhe {

Text synthesis_url(const Voice& setup, const Text& token, const Text& text, int voice) {
    // Only `text` is escaped here; `token` goes in as it stands.
    return "https://" + setup.hosts.speech_synthesis +
           "/text2audio?tex=" + url_encode(text, false, true) + "&tok=" + token +
           "&cuid=" + random_text(10) + "&ctp=1&lan=zh&vol=5&per=" + std::to_string(voice);
}

}  // namespace lanhe
