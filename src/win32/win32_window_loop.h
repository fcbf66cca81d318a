#pragma once
// The window thread's message loop as the program's core sees it. Made on the window thread;
// its end is a message to a window of its own, queued behind every change the workers posted
// to the main window before it.
#include <windows.h>

#include "program/window_loop.h"
#include "win32/message_target.h"

namespace lanhe {

class Win32WindowLoop final : public WindowLoop, public MessageTarget {
public:
    Win32WindowLoop();
    ~Win32WindowLoop();
    Win32WindowLoop(const Win32WindowLoop&) = delete;
    Win32WindowLoop& operator=(const Win32WindowLoop&) = delete;

    // The thread's message loop, until end(): its exit code.
    int run();

    bool on_window_thread() const override;
    void run_until(const std::function<bool()>& done) override;
    void end(int exit_code) override;

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    DWORD thread_;
    HWND window_ = nullptr;
};

}  // namespace lanhe
