#pragma once
// The desktop notification of a lost sign-in: through the desktop's notification service
// (org.freedesktop.Notifications over the session bus), or the tray icon's own message where
// the desktop has none.
#include <QDBusConnection>
#include <QString>

namespace lanhe {

class Tray;

// "收款监控未登录": the notification's title; its text is the spoken reminder's.
inline const QString SIGN_IN_NOTICE_TITLE = QStringLiteral("收款监控未登录");
inline const QString SIGN_IN_NOTICE_TEXT = QStringLiteral("请扫描二维码登录微信");

// Asks the notification service on `bus` to show the notice, its texts as they are (escaped
// for a service that takes markup); false when no service answered (none on the bus, or no bus
// at all). Waits at most a few seconds; any thread.
bool notify_desktop(const QDBusConnection& bus, const QString& title, const QString& text);

// The sign-in notice on the session bus, or, failing that, in the tray icon's message (shown
// on the window thread). Any thread; the tray outlives the call's effects.
void show_sign_in_notice(Tray& tray);

}  // namespace lanhe
