/*
 * Brings a quit event of the console over to the window thread: on_console_event calls ask(),
 * which posts a message to the window held in quit_window, and handle_message runs the callback
 * when that thread dispatches it.
 */
#include "win32/quit_requests.h"

#include <atomic>

namespace lanhe {
namespace {

constexpr UINT QUIT_MESSAGE = WM_APP + 4;

// The console's handler takes no context: the one window it posts to. One program has one
// console, and so one QuitRequests.
std::atomic<HWND> quit_window{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            // FALSE hands the event to the next handler, in the end the system's own, which ends
            // the process.
            return QuitRequests::ask() ? TRUE : FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

QuitRequests::QuitRequests(std::function<void()> quit) : quit_(std::move(quit)) {
    TargetWindowDesign design{L"LanheQuitRequests"};
    design.parent = HWND_MESSAGE;
    window_ = create_target_window(*this, design);
    // Set before the handler is installed, so the first event already finds the window.
    quit_window = window_;
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

QuitRequests::~QuitRequests() {
    // Undone in the reverse order of the constructor: handler, handle, window.
    SetConsoleCtrlHandler(on_console_event, FALSE);
    quit_window = nullptr;
    if (window_ != nullptr) DestroyWindow(window_);
}

bool QuitRequests::ask() {
    const HWND window = quit_window;
    return window != nullptr && PostMessageW(window, QUIT_MESSAGE, 0, 0) != FALSE;
}

LRESULT QuitRequests::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == QUIT_MESSAGE) {
        if (!asked_) {
            // Set before the call, so a request dispatched while quit_() is still running does not
            // start it again.
            asked_ = true;
            quit_();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lanhe
