#pragma once
// A window whose messages go to an object of the program: the object is handed to the window
// at its creation and gets every message from then until the window is gone.
#include <windows.h>

namespace lanhe {

class MessageTarget {
public:
    virtual LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;

protected:
    ~MessageTarget() = default;
};

struct TargetWindowDesign {
    const wchar_t* class_name;
    const wchar_t* caption = L"";
    DWORD style = 0;
    DWORD ex_style = 0;
    RECT place{0, 0, 0, 0};  // left, top, right, bottom of the outer frame
    HWND parent = nullptr;   // HWND_MESSAGE for a window that only takes messages
    HICON icon = nullptr;
};

// Creates the window (registering its class on first use) with `target` as its handler; null
// when the system refuses.
HWND create_target_window(MessageTarget& target, const TargetWindowDesign& design);

}  // namespace lanhe
