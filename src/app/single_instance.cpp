#include "single_instance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

namespace lanhe {
namespace {

// What a later start sends, and what the running copy answers once it has shown the window.
constexpr char SHOW_REQUEST[] = "show\n";
constexpr char SHOWN_REPLY[] = "shown\n";
constexpr int RETRY_PAUSE_MS = 50;
// The longest line either end reads: both messages are a few bytes.
constexpr qint64 MAX_LINE = 16;

int remaining_ms(const QDeadlineTimer& deadline) {
    return static_cast<int>(deadline.remainingTime());
}

// One line of at most MAX_LINE bytes, read until `deadline`: a peer that sends more, or
// sends without end, gets no more of this process's memory or time.
QByteArray read_short_line(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    QByteArray line;
    while (!line.contains('\n') && line.size() < MAX_LINE && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining_ms(deadline))) break;
        line += socket.read(MAX_LINE - line.size());
    }
    return line;
}

}  // namespace

SingleInstance::SingleInstance(const QString& folder, std::chrono::milliseconds client_limit)
    : lock_(folder + "/lanhe-monitor.lock"),
      socket_name_(folder + "/lanhe-monitor.socket"),
      client_limit_(client_limit) {
    // Only a lock whose process has ended is stale, however old it is.
    lock_.setStaleLockTime(std::chrono::milliseconds::zero());
}

LockOutcome SingleInstance::acquire(std::chrono::milliseconds wait) {
    if (lock_.tryLock(wait)) return LockOutcome::taken;
    return lock_.error() == QLockFile::LockFailedError ? LockOutcome::held
                                                       : LockOutcome::cannot_create;
}

QString SingleInstance::lock_problem() const {
    return lock_.error() == QLockFile::PermissionError
               ? QStringLiteral("the folder does not let it be made")
               : QStringLiteral(
                     "it cannot be made or written (a full, read-only or missing "
                     "folder)");
}

bool SingleInstance::take_over_unreadable_lock() {
    // removeStaleLockFile() removes the file only when no process holds it open as its lock.
    return holder() == 0 && lock_.removeStaleLockFile() && lock_.tryLock(0);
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
            if (clients_ >= MAX_CLIENTS) {
                // Busy with others: this one is closed at once, so no flood of connections
                // holds this process's files.
                client->abort();
                client->deleteLater();
                continue;
            }
            take_client(client, show_window);
        }
    });
    return true;
}

void SingleInstance::take_client(QLocalSocket* client, const std::function<void()>& show_window) {
    ++clients_;
    connect(client, &QObject::destroyed, this, [this] { --clients_; });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    // A start that has not said what it wants within the limit is dropped.
    QTimer::singleShot(client_limit_, client, [client] {
        client->abort();
        client->deleteLater();
    });
    client->setReadBufferSize(MAX_LINE);
    connect(client, &QLocalSocket::readyRead, client, [client, show_window] {
        // A line at most: anything else from the socket is not a request.
        if (client->bytesAvailable() >= MAX_LINE || client->canReadLine()) {
            const QByteArray request = client->readLine(MAX_LINE);
            if (request == SHOW_REQUEST) {
                show_window();
                client->write(SHOWN_REPLY);
            }
            client->disconnectFromServer();
        }
    });
}

bool SingleInstance::ask_running_copy(std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    do {
        QLocalSocket socket;
        socket.setReadBufferSize(MAX_LINE);
        socket.connectToServer(socket_name_);
        if (socket.waitForConnected(remaining_ms(deadline))) {
            socket.write(SHOW_REQUEST);
            while (socket.bytesToWrite() > 0 && !deadline.hasExpired() &&
                   socket.waitForBytesWritten(remaining_ms(deadline))) {}
            return read_short_line(socket, deadline) == SHOWN_REPLY;
        }
        QThread::msleep(RETRY_PAUSE_MS);  // the running copy may not listen yet
    } while (!deadline.hasExpired());
    return false;
}

}  // namespace lanhe
