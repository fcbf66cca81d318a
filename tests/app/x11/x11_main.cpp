// The window tests that need a real X display with a window manager (what the offscreen
// platform cannot show: a window minimised by the window manager, a frame): one desktop of the
// test program's own, up before the Qt application is made. Listing the tests needs none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/accessible_desktop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    lanhe::testing::AccessibleDesktop desktop;
    if (!desktop.ready() || !desktop.start_window_manager()) {
        std::fprintf(stderr, "no virtual display with a window manager (Xvfb, openbox)\n");
        return 1;
    }
    for (const std::string& setting : desktop.environment()) {
        const auto equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    return RUN_ALL_TESTS();
}
