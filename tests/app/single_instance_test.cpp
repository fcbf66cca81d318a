// The lock and the socket of the one running copy: lock files that cannot be read, one that
// cannot be made, a peer that floods the socket and later starts that never say anything.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "single_instance.h"
#include "support/qt_application.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

sockaddr_un address_of(const QString& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

// A connection to the socket made with the system's calls, so that the test's own Qt objects
// play no part in it; -1 when it cannot be made.
int connect_to(const QString& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = address_of(name);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection (what is read up to then does not count).
bool closed_by_peer(int fd) {
    char buffer[64];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return true;
        if (got < 0) return false;
    }
}

// Something else listening on the program's socket name: `serve` gets each connection.
class Peer {
public:
    Peer(const QString& name, std::function<void(int fd, const std::atomic<bool>& stop)> serve)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const sockaddr_un address = address_of(name);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        thread_ = std::jthread([this, serve] {
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client >= 0) serve(client, stop_);
            if (client >= 0) ::close(client);
        });
    }
    ~Peer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::jthread thread_;
};

long resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_application();
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    QString qt_folder() const { return QString::fromStdString(folder.string()); }
    fs::path lock_file() const { return folder / "lanhe-monitor.lock"; }

    fs::path folder = fs::current_path() / "instance";
};

TEST_F(SingleInstanceTest, AnUnreadableLockNoOneHoldsIsTakenOverFreshOrOld) {
    struct Case {
        const char* name;
        const char* content;
        bool old;
    };
    for (const Case& c : {Case{"garbled, fresh", "\x01garbage\xff\n", false},
                          Case{"garbled, old", "not a number\nx\n", true},
                          Case{"empty, fresh", "", false}, Case{"empty, old", "", true}}) {
        std::ofstream(lock_file(), std::ios::binary) << c.content;
        if (c.old) fs::last_write_time(lock_file(), fs::file_time_type::clock::now() - 48h);
        SingleInstance instance(qt_folder());
        ASSERT_EQ(instance.acquire(0ms), LockOutcome::held) << c.name;
        EXPECT_EQ(instance.holder(), 0) << c.name;
        EXPECT_FALSE(instance.ask_running_copy(100ms)) << c.name;
        ASSERT_TRUE(instance.take_over_unreadable_lock()) << c.name;
        EXPECT_EQ(instance.holder(), QCoreApplication::applicationPid()) << c.name;
    }
}

TEST_F(SingleInstanceTest, ALockAProcessHoldsIsNeverTakenOver) {
    SingleInstance running(qt_folder());
    ASSERT_EQ(running.acquire(0ms), LockOutcome::taken);
    SingleInstance later(qt_folder());
    EXPECT_EQ(later.acquire(0ms), LockOutcome::held);
    EXPECT_EQ(later.holder(), QCoreApplication::applicationPid());
    EXPECT_FALSE(later.take_over_unreadable_lock());
    // Even emptied by someone, the file is still held open as the running copy's lock.
    std::ofstream(lock_file(), std::ios::trunc).close();
    EXPECT_FALSE(later.take_over_unreadable_lock());
    EXPECT_TRUE(fs::exists(lock_file()));
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeIsNotTakenForOneThatIsHeld) {
    // A file where the folder should be stands for a folder that takes no new file (running
    // as root, a read-only or full folder cannot be had otherwise).
    std::ofstream(folder / "file") << "x";
    SingleInstance instance(QString::fromStdString((folder / "file").string()));
    EXPECT_EQ(instance.acquire(0ms), LockOutcome::cannot_create);
    EXPECT_FALSE(instance.lock_problem().isEmpty());
}

TEST_F(SingleInstanceTest, ALaterStartAsksTheCopyThatAnswers) {
    SingleInstance instance(qt_folder());
    Peer answering(instance.socket_name(), [](int fd, const std::atomic<bool>&) {
        char request[16] = {};
        if (::recv(fd, request, sizeof request, 0) > 0 && std::string(request) == "show\n")
            ::send(fd, "shown\n", 6, MSG_NOSIGNAL);
    });
    EXPECT_TRUE(instance.ask_running_copy(5s));
}

TEST_F(SingleInstanceTest, APeerThatFloodsTheSocketGetsNeitherMemoryNorTimePastTheDeadline) {
    SingleInstance instance(qt_folder());
    Peer flooding(instance.socket_name(), [](int fd, const std::atomic<bool>& stop) {
        const std::string flood(64 * 1024, 'x');
        while (!stop && ::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL) > 0) {}
    });
    const long before = resident_kib();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(instance.ask_running_copy(500ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_LT(resident_kib() - before, 16 * 1024);
}

TEST_F(SingleInstanceTest, TheRunningCopyTakesAFewStartsAtATimeAndDropsTheSilentOnes) {
    SingleInstance instance(qt_folder(), 300ms);
    ASSERT_EQ(instance.acquire(0ms), LockOutcome::taken);
    ASSERT_TRUE(instance.listen([] {}));
    std::vector<int> clients;
    for (int i = 0; i < 20; ++i) clients.push_back(connect_to(instance.socket_name()));
    std::size_t most = 0;
    const auto extras_closed = [&] {
        most = std::max(most, instance.client_count());
        std::size_t closed = 0;
        for (int fd : clients) closed += fd >= 0 && closed_by_peer(fd) ? 1 : 0;
        return closed >= clients.size() - SingleInstance::MAX_CLIENTS;
    };
    ASSERT_TRUE(process_events_until(extras_closed));
    EXPECT_LE(most, SingleInstance::MAX_CLIENTS);
    // The ones it took said nothing: each is dropped at its limit.
    const auto all_closed = [&] {
        most = std::max(most, instance.client_count());
        for (int fd : clients)
            if (fd >= 0 && !closed_by_peer(fd)) return false;
        return instance.client_count() == 0;
    };
    EXPECT_TRUE(process_events_until(all_closed));
    EXPECT_LE(most, SingleInstance::MAX_CLIENTS);
    for (int fd : clients) ::close(fd);
}

}  // namespace
}  // namespace lanhe::testing
