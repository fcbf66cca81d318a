// Compiled into every test program. Tests never wait for a sound card or a screen: unless the
// caller chose otherwise, sound goes to SDL's silent driver and windows to Qt's offscreen
// platform, in the test program and in every program it starts.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};

const TestEnvironment environment;

}  // namespace
