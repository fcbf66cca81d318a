/*
 * Holds the one shared ProgramState, reads the greeting pause from the environment and frees the
 * shared state at exit. What release_globals() frees depends on workers_started and
 * login_finished.
 */
#include "program_state.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "voice/announce.h"

namespace lanhe {

ProgramState globals;

ProgramTimings timings_from_environment()
{
    ProgramTimings timings;
    if (const char* value = std::getenv("LANHE_GREETING_PAUSE_MS")) {
        long long ms = 0;
        const char* end = value + std::strlen(value);
        const auto [stop, error] = std::from_chars(value, end, ms);
        // A value such as "250ms" stops before its end and is ignored, as is a negative one; the
        // default pause then stays.
        if (error == std::errc() && stop == end && ms >= 0) {
            timings.greeting_pause = std::chrono::milliseconds(ms);
        }
    }
    return timings;
}

void release_globals()
{
    static std::atomic<bool> released{false};
    // The exchange lets exactly one caller through, even when two threads arrive together.
    if (released.exchange(true)) {
        return;
    }
    const bool no_workers = !globals.workers_started;
    if (no_workers && globals.session) {
        globals.session->destroy();
        globals.session.reset();
    }
    if (no_workers || globals.login_finished) {
        Text().swap(globals.login_uuid);
        Text().swap(globals.login_cookies);
        Bytes().swap(globals.avatar_image);
    }
    if (no_workers) {
        Text().swap(speech_token);
    }
}

}  // namespace lanhe
