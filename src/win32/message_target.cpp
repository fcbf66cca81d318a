/*
 * Ties each window to a C++ object: the one window procedure shared by the classes registered here
 * looks up the object's address in the window's user data and passes the message to it.
 * create_target_window registers the class, then gives the address to CreateWindowExW, which
 * brings it back in WM_NCCREATE. Only the address is kept, so the object has to outlive its
 * window.
 */
#include "win32/message_target.h"

namespace lanhe {
namespace {

LRESULT CALLBACK target_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO; they take the
    // default path below.
    auto* target = reinterpret_cast<MessageTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The address was read above, so the object still receives WM_NCDESTROY itself.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (target == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return target->handle_message(window, message, wparam, lparam);
}

void register_class(const TargetWindowDesign& design) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = target_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    window_class.hIcon = design.icon;
    window_class.lpszClassName = design.class_name;
    // A second registration of the same class fails harmlessly; the first one stays.
    RegisterClassExW(&window_class);
}

}  // namespace

HWND create_target_window(MessageTarget& target, const TargetWindowDesign& design) {
    register_class(design);
    // The frame is given by its edges: 10, 20, 244, 278 makes a window 234 wide and 258 high.
    const RECT& place = design.place;
    return CreateWindowExW(design.ex_style, design.class_name, design.caption, design.style,
                           place.left, place.top, place.right - place.left,
                           place.bottom - place.top, design.parent, nullptr,
                           GetModuleHandleW(nullptr), &target);
}

}  // namespace lanhe
