#pragma once
// The quit asked for from outside the window: Ctrl-C, Ctrl-Break or the closing of the
// console the program runs in. The console's handler runs on a thread of the system's own, so
// it only posts a message to a window of this object's; the quit runs on the window thread.
#include <windows.h>

#include <functional>

#include "win32/message_target.h"

namespace lanhe {

class QuitRequests final : public MessageTarget {
public:
    // Made on the window thread; `quit` runs there, once, for the first request.
    explicit QuitRequests(std::function<void()> quit);
    ~QuitRequests();
    QuitRequests(const QuitRequests&) = delete;
    QuitRequests& operator=(const QuitRequests&) = delete;

    // What the console's handler does: true when the request went to the window thread.
    static bool ask();

    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    std::function<void()> quit_;
    HWND window_ = nullptr;
    bool asked_ = false;
};

}  // namespace lanhe
