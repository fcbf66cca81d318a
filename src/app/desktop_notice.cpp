#include "desktop_notice.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

#include "shown_text.h"
#include "tray.h"

namespace lanhe {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
// A service that hangs does not hold the reminders up for long.
constexpr int REPLY_LIMIT_MS = 3000;

// What the service can show: "body-markup" among its capabilities means that it takes the
// notice's text as markup. A service that does not say is taken to show plain text.
QDBusMessage capabilities(const QDBusConnection& bus) {
    const QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("GetCapabilities"));
    return bus.call(call, QDBus::Block, REPLY_LIMIT_MS);
}

bool takes_markup(const QDBusMessage& capabilities) {
    return capabilities.type() == QDBusMessage::ReplyMessage &&
           !capabilities.arguments().isEmpty() &&
           capabilities.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
}

}  // namespace

NoticeClicks::NoticeClicks(const QDBusConnection& bus, std::function<void()> clicked)
    : clicked_(std::move(clicked)) {
    QDBusConnection(bus).connect(SERVICE, PATH, SERVICE, QStringLiteral("ActionInvoked"), this,
                                 SLOT(action_invoked(uint, QString)));
}

void NoticeClicks::watch(uint id) {
    const std::lock_guard lock(mutex_);
    ids_.insert(id);
}

void NoticeClicks::action_invoked(uint id, const QString&) {
    {
        const std::lock_guard lock(mutex_);
        if (!ids_.contains(id)) return;
    }
    if (clicked_) clicked_();
}

bool notify_desktop(const QDBusConnection& bus, const QString& title, const QString& text,
                    uint* id) {
    if (!bus.isConnected()) return false;
    const QDBusMessage told = capabilities(bus);
    // A service that does not answer at all would not answer the notice either.
    if (told.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) return false;
    // The text shows as it is either way: escaped for a service that takes markup. The summary
    // is plain text to every service.
    const QString body = takes_markup(told) ? shown_line(text).toHtmlEscaped() : shown_line(text);
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions (the click on the notice itself
    // is "default"), hints, expire_timeout (-1: the service's own)
    call << QStringLiteral("澜禾微信收款监控") << 0u << QString() << shown_line(title) << body
         << QStringList{QStringLiteral("default"), QStringLiteral("显示窗口")} << QVariantMap()
         << -1;
    const QDBusMessage reply = bus.call(call, QDBus::Block, REPLY_LIMIT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    if (id && !reply.arguments().isEmpty()) *id = reply.arguments().front().toUInt();
    return true;
}

void show_sign_in_notice(Tray& tray, NoticeClicks& clicks) {
    uint id = 0;
    if (notify_desktop(QDBusConnection::sessionBus(), SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT,
                       &id)) {
        clicks.watch(id);
        return;
    }
    QMetaObject::invokeMethod(
        &tray,
        [&tray] {
            tray.icon().showMessage(SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT,
                                    QSystemTrayIcon::Warning);
        },
        Qt::QueuedConnection);
}

}  // namespace lanhe
