#include "desktop_notice.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

#include "tray.h"

namespace lanhe {
namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
// A service that hangs does not hold the reminders up for long.
constexpr int REPLY_LIMIT_MS = 3000;

}  // namespace

bool notify_desktop(const QDBusConnection& bus, const QString& title, const QString& text) {
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, SERVICE, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // service's own)
    call << QStringLiteral("澜禾微信收款监控") << 0u << QString() << title << text << QStringList()
         << QVariantMap() << -1;
    const QDBusMessage reply = bus.call(call, QDBus::Block, REPLY_LIMIT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void show_sign_in_notice(Tray& tray) {
    if (notify_desktop(QDBusConnection::sessionBus(), SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT))
        return;
    QMetaObject::invokeMethod(
        &tray,
        [&tray] {
            tray.icon().showMessage(SIGN_IN_NOTICE_TITLE, SIGN_IN_NOTICE_TEXT,
                                    QSystemTrayIcon::Warning);
        },
        Qt::QueuedConnection);
}

}  // namespace lanhe
