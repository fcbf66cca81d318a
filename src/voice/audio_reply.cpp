/*
 * Accepts a reply that is not empty when a header line names it as audio or, failing that, when
 * its first bytes do.
 */
#include "voice/audio_reply.h"

#include "text/reply_text.h"

namespace lanhe {
namespace {

bool named_as_audio(const Text& headers) {
    for (std::size_t start = 0; start < headers.size();) {
        std::size_t end = headers.find("\r\n", start);
        if (end == Text::npos) end = headers.size();
        const Text line = headers.substr(start, end - start);
        if (to_lower_text(header_name(line)) == "content-type" &&
            to_lower_text(header_value(line)).starts_with("audio/"))
            return true;
        start = end + 2;
    }
    return false;
}

bool starts_like_mp3(const Bytes& body) {
    const bool id3_tag = body.size() >= 3 && body[0] == 'I' && body[1] == 'D' && body[2] == '3';
    // The sync is eleven set bits: 0xFF and the top three of the next byte, so 0xFF 0xFB passes
    // and 0xFF 0xD8 does not.
    const bool frame_sync = body.size() >= 2 && body[0] == 0xFF && (body[1] & 0xE0) == 0xE0;
    return id3_tag || frame_sync;
}

}  // namespace

bool is_audio_reply(const Bytes& body, const Text& headers) {
    return !body.empty() && (named_as_audio(headers) || starts_like_mp3(body));
}

}  // namespace lanhe
