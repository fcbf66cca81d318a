#pragma once
// The program's resources (lanhe.rc): its icon (128 x 128, 32 bits per pixel), also the
// window's own, and the tray icon while receipts are being watched and while they are not.
#define LANHE_TRAY_ICON 101
#define LANHE_WATCHING_ICON 102
#define LANHE_NOT_WATCHING_ICON 103
