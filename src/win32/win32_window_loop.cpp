/*
 * Runs the window thread's messages, either until the program ends (run) or until a condition
 * holds (run_until, which may be called from inside a handler that run dispatched). end() posts to
 * the loop's own window, and handle_message turns that into the WM_QUIT which stops run().
 */
#include "win32/win32_window_loop.h"

namespace lanhe {
namespace {

constexpr UINT END_MESSAGE = WM_APP + 3;
// How often a wait on the window thread looks whether it is over.
constexpr DWORD WAIT_TICK_MS = 10;

void dispatch(const MSG& message) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

Win32WindowLoop::Win32WindowLoop() : thread_(GetCurrentThreadId()) {
    TargetWindowDesign design{L"LanheWindowLoop"};
    design.parent = HWND_MESSAGE;
    window_ = create_target_window(*this, design);
}

Win32WindowLoop::~Win32WindowLoop() {
    if (window_ != nullptr) DestroyWindow(window_);
}

int Win32WindowLoop::run() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(message.wParam);
        // GetMessageW returns -1 on an error, when `message` holds nothing to dispatch.
        if (got < 0) return 1;
        dispatch(message);
    }
}

bool Win32WindowLoop::on_window_thread() const {
    return GetCurrentThreadId() == thread_;
}

// An end met during the wait is left for the outer loop, which the wait returns to.
void Win32WindowLoop::run_until(const std::function<bool()>& done) {
    MSG message{};
    while (!done()) {
        // The timeout lets done() be asked again even if no message arrives. MWMO_INPUTAVAILABLE
        // also wakes the wait for input that was seen earlier but is still queued.
        MsgWaitForMultipleObjectsEx(0, nullptr, WAIT_TICK_MS, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // PeekMessageW has taken WM_QUIT off the queue, so it is posted again with its
                // exit code. The caller gets control back although done() may still be false.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            dispatch(message);
            if (done()) return;
        }
    }
}

void Win32WindowLoop::end(int exit_code) {
    // PostQuitMessage acts on the thread that calls it, so the request goes to the window's thread
    // first.
    PostMessageW(window_, END_MESSAGE, static_cast<WPARAM>(exit_code), 0);
}

LRESULT Win32WindowLoop::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == END_MESSAGE) {
        PostQuitMessage(static_cast<int>(wparam));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace lanhe
