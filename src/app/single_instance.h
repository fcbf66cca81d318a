#pragma once
// One running copy per user: a lock file and a local socket in a folder of that user's alone.
// A later start finds the lock taken, asks the running copy through the socket to show its
// window, and ends. A lock left by a process that has ended (a crash, a kill, a relaunch)
// is taken over, and so is one that cannot be read (garbled, empty) when no copy answers.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>

namespace lanhe {

// What became of taking the lock.
enum class LockOutcome {
    taken,          // this copy holds it
    held,           // another process holds it (or its file cannot be read: see holder())
    cannot_create,  // the file cannot be made: a full, read-only or broken folder
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How many later starts are answered at a time, and how long each may take.
    static constexpr std::size_t MAX_CLIENTS = 4;
    static constexpr std::chrono::milliseconds CLIENT_LIMIT{2000};

    // `folder`: where the lock and the socket are (made by the caller, this user's only);
    // `client_limit`: how long a later start may stay connected before it is dropped.
    explicit SingleInstance(const QString& folder,
                            std::chrono::milliseconds client_limit = CLIENT_LIMIT);

    // Takes the lock, trying for up to `wait` while a running process holds it (the relaunch
    // waits so for the process it replaces).
    LockOutcome acquire(std::chrono::milliseconds wait);

    // Why the lock file could not be made, after acquire() said cannot_create.
    QString lock_problem() const;

    // A lock file whose holder cannot be read (garbled, empty) is removed and the lock taken,
    // unless a process still holds the file open as its lock. Only for when no copy answered
    // on the socket. True when the lock is now this copy's.
    bool take_over_unreadable_lock();

    // Answers later starts from now on: each one runs `show_window` on this thread. False
    // when the socket cannot be made (later starts then find no one to ask).
    bool listen(std::function<void()> show_window);

    // From a later start: asks the running copy to show its window, trying for up to `limit`
    // while it is still starting. True when it took the request. Ends at `limit` whatever the
    // other end sends, and reads no more than one short line of it.
    bool ask_running_copy(std::chrono::milliseconds limit);

    // The process number in the lock file; 0 when the file cannot be read.
    qint64 holder() const;

    // The later starts connected at this moment.
    std::size_t client_count() const { return clients_; }

    QString lock_file() const { return lock_.fileName(); }
    QString socket_name() const { return socket_name_; }

private:
    void take_client(class QLocalSocket* client, const std::function<void()>& show_window);

    QLockFile lock_;
    QString socket_name_;
    std::chrono::milliseconds client_limit_;
    std::size_t clients_ = 0;  // before server_: its clients count down as it ends
    QLocalServer server_;
};

}  // namespace lanhe
