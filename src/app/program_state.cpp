#include "program_state.h"

#include "voice/announce.h"

namespace lanhe {

ProgramState globals;

void release_globals()
{
    static std::atomic<bool> released{false};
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
