#include "single_instance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace lanhe {
namespace {

// What a later start sends, and what the running copy answers once it has shown the window.
constexpr char SHOW_REQUEST[] = "show\n";
constexpr char SHOWN_REPLY[] = "shown\n";
constexpr int RETRY_PAUSE_MS = 50;

}  // namespace

SingleInstance::SingleInstance(const QString& folder)
    : lock_(folder + "/lanhe-monitor.lock"), socket_name_(folder + "/lanhe-monitor.socket") {
    // Only a lock whose process has ended is stale, however old it is.
    lock_.setStaleLockTime(std::chrono::milliseconds::zero());
}

bool SingleInstance::acquire(std::chrono::milliseconds wait) {
    return lock_.tryLock(wait);
}

qint64 SingleInstance::holder() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return lock_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

bool SingleInstance::listen(std::function<void()> show_window) {
    // The lock is ours: a socket left there is from a process that has ended.
    QLocalServer::removeServer(socket_name_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socket_name_)) return false;
    connect(&server_, &QLocalServer::newConnection, this, [this, show_window] {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, client, [client, show_window] {
                // A line at most: anything else from the socket is not a request.
                if (client->bytesAvailable() > 64 || client->canReadLine()) {
                    const QByteArray request = client->readLine(64);
                    if (request == SHOW_REQUEST) {
                        show_window();
                        client->write(SHOWN_REPLY);
                    }
                    client->disconnectFromServer();
                }
            });
        }
    });
    return true;
}

bool SingleInstance::ask_running_copy(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    do {
        QLocalSocket socket;
        socket.connectToServer(socket_name_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(SHOW_REQUEST);
            while (socket.bytesToWrite() > 0 &&
                   socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {}
            while (!socket.canReadLine() &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {}
            return socket.readLine(64) == SHOWN_REPLY;
        }
        QThread::msleep(RETRY_PAUSE_MS);  // the running copy may not listen yet
    } while (!deadline.hasExpired());
    return false;
}

}  // namespace lanhe
