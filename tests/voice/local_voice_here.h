#pragma once
// Whether the local voice speaks on this machine. With espeak-ng (Linux) it always does, and a
// test that needs it fails without it; on Windows it needs a Chinese SAPI voice, which wine
// lacks, so there a test that measures its syllables is skipped without one.
#include <string>

#include "text/encoding.h"
#include "voice/local_voice.h"

namespace lanhe::testing {

// Why the local voice cannot speak here; empty when it can (always so on Linux).
inline std::string local_voice_missing() {
#ifdef _WIN32
    Text fault;
    if (local_voice_wav(gbk("五"), &fault).empty()) return fault;
#endif
    return {};
}

}  // namespace lanhe::testing
