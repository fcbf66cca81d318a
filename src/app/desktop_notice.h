#pragma once
// The desktop notification of a lost sign-in: through the desktop's notification service
// (org.freedesktop.Notifications over the session bus), or the tray icon's own message where
// the desktop has none. A click on either brings the window up.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <set>

namespace lanhe {

class Tray;

// "收款监控未登录": the notification's title; its text is the spoken reminder's.
inline const QString SIGN_IN_NOTICE_TITLE = QStringLiteral("收款监控未登录");
inline const QString SIGN_IN_NOTICE_TEXT = QStringLiteral("请扫描二维码登录微信");

// The notifications this program put up, and what a click on one of them does. The service
// tells every client of every click, so only the program's own notices count.
class NoticeClicks : public QObject {
    Q_OBJECT
public:
    // Made on the window thread; `clicked` runs there.
    NoticeClicks(const QDBusConnection& bus, std::function<void()> clicked);

    // Any thread: a click on notice `id` from now on runs `clicked`.
    void watch(uint id);

public slots:
    // The service's ActionInvoked signal.
    void action_invoked(uint id, const QString& action);

private:
    std::function<void()> clicked_;
    std::mutex mutex_;
    std::set<uint> ids_;
};

// Asks the notification service on `bus` to show the notice, clickable ("default" action), its
// texts as they are (escaped for a service that takes markup); false when no service answered (none
// on the bus, or no bus at all). The notice's number goes to `id` when given. Waits at most a few
// seconds; any thread.
bool notify_desktop(const QDBusConnection& bus, const QString& title, const QString& text,
                    uint* id = nullptr);

// The sign-in notice on the session bus, its clicks watched by `clicks`, or, failing that, in
// the tray icon's message (shown on the window thread). Any thread; the tray and `clicks`
// outlive the call's effects.
void show_sign_in_notice(Tray& tray, NoticeClicks& clicks);

}  // namespace lanhe
