#pragma once
// One running copy per user: a lock file and a local socket in a folder of that user's alone.
// A later start finds the lock taken, asks the running copy through the socket to show its
// window, and ends. A lock left by a process that has ended (a crash, a kill, a relaunch)
// is taken over.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace lanhe {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: where the lock and the socket are (made by the caller, this user's only).
    explicit SingleInstance(const QString& folder);

    // Takes the lock, trying for up to `wait` while a running process holds it (the relaunch
    // waits so for the process it replaces). False when another copy keeps it.
    bool acquire(std::chrono::milliseconds wait);

    // Answers later starts from now on: each one runs `show_window` on this thread. False
    // when the socket cannot be made (later starts then find no one to ask).
    bool listen(std::function<void()> show_window);

    // From a later start: asks the running copy to show its window, trying for up to `limit`
    // while it is still starting. True when it took the request.
    bool ask_running_copy(std::chrono::milliseconds limit);

    // The process number in the lock file; 0 when the file cannot be read.
    qint64 holder() const;

    QString lock_file() const { return lock_.fileName(); }
    QString socket_name() const { return socket_name_; }

private:
    QLockFile lock_;
    QString socket_name_;
    QLocalServer server_;
};

}  // namespace lanhe
