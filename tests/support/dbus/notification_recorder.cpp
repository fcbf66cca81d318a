// A desktop notification service for tests: owns org.freedesktop.Notifications on the session
// bus and writes one line "title|text" to the file named first for every Notify call. Once it
// is ready it writes the bus's address to the file named second. A third argument, when given,
// is its answer to GetCapabilities (names joined by ","); without it that call is unknown. Its
// own method Click(id) plays the shop clicking notice `id`: the service's ActionInvoked signal
// with the "default" action. Runs until it is ended.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTextStream>
#include <optional>

namespace {

class Recorder final : public QDBusVirtualObject {
public:
    Recorder(QString file, std::optional<QStringList> capabilities)
        : file_(std::move(file)), capabilities_(std::move(capabilities)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("Click") && message.arguments().size() == 1) {
            QDBusMessage clicked = QDBusMessage::createSignal(
                QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
            clicked << message.arguments()[0].toUInt() << QStringLiteral("default");
            connection.send(clicked);
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == QStringLiteral("GetCapabilities") && capabilities_) {
            connection.send(message.createReply(QVariant::fromValue(*capabilities_)));
            return true;
        }
        if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8)
            return false;
        QFile file(file_);
        if (file.open(QIODevice::Append | QIODevice::Text))
            QTextStream(&file) << message.arguments()[3].toString() << '|'
                               << message.arguments()[4].toString() << '\n';
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }

private:
    QString file_;
    std::optional<QStringList> capabilities_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 4) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::optional<QStringList> capabilities;
    if (argc == 4) capabilities = QString::fromLocal8Bit(argv[3]).split(u',', Qt::SkipEmptyParts);
    Recorder recorder(QString::fromLocal8Bit(argv[1]), capabilities);
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    QFile ready(QString::fromLocal8Bit(argv[2]));
    if (!ready.open(QIODevice::WriteOnly)) return 1;
    ready.write(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    ready.close();
    return QCoreApplication::exec();
}
