/*
 * Keeps a second writer off a ledger with an flock on a file beside it. take opens that file,
 * polls for the lock and, once it has it, writes its process id there for a waiting program to
 * name in its failure. The lock lives as long as the open descriptor, which one LedgerLock owns at
 * a time. The lock file itself is left in place; its existence alone means nothing.
 */
#include "ledger/ledger_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

#include "text/encoding.h"

namespace lanhe {
namespace {

constexpr std::chrono::milliseconds LOCK_POLL{20};

// The process id the holder wrote into the file; 0 when there is none to read.
long holder_of(int fd) {
    // Parsing stops at the newline, so "4711\n" gives 4711; an empty or unreadable file leaves 0,
    // and held_by then names no process.
    char digits[32] = {};
    const ssize_t got = ::pread(fd, digits, sizeof digits - 1, 0);
    long process = 0;
    if (got > 0) std::from_chars(digits, digits + got, process);
    return process;
}

void write_holder(int fd) {
    const std::string process = std::to_string(::getpid()) + "\n";
    // The id serves only the message, so a failed write does not cost the lock already held.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const auto written = ::pwrite(fd, process.data(), process.size(), 0);
    }
}

Failure<LedgerError> held_by(long process) {
    const std::string who = process > 0 ? "（进程 " + std::to_string(process) + "）" : "";
    return {LedgerError::held_elsewhere,
            utf8_to_gbk("收款记录无法保存：另一个收款监控程序" + who +
                        "正在使用此记录文件，本程序的收款暂存在内存中")};
}

Failure<LedgerError> lock_fault(const std::string& path, int error) {
    return {LedgerError::file_fault, utf8_to_gbk("收款记录无法保存：无法锁定记录文件（" + path +
                                                 "：" + std::strerror(error) + "）")};
}

}  // namespace

std::string ledger_lock_path(const std::string& ledger_path) {
    return ledger_path + ".lock";
}

LedgerLock::~LedgerLock() {
    if (fd_ >= 0) ::close(fd_);
}

LedgerLock::LedgerLock(LedgerLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

LedgerLock& LedgerLock::operator=(LedgerLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor lets go of the lock this object held before it takes over the
        // other's.
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        // The source is left with -1, so its destructor cannot close the descriptor and drop the
        // lock.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool LedgerLock::names_its_file() const {
    struct stat held {
    }, named{};
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Outcome<LedgerLock, LedgerError> LedgerLock::take(const std::string& ledger_path,
                                                  std::chrono::milliseconds wait) {
    const std::string path = ledger_lock_path(ledger_path);
    // O_CLOEXEC matters for the lock: a program started from this one would otherwise inherit the
    // descriptor and keep the lock alive. O_NOFOLLOW refuses a symbolic link under the lock's
    // name.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return lock_fault(path, errno);
    // Owned from here on, so the failure returns below close the descriptor too.
    LedgerLock lock(path, fd);
    // flock, not fcntl: two ledgers of one process are two holders as well.
    for (auto waited = std::chrono::milliseconds::zero();; waited += LOCK_POLL) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            write_holder(fd);
            return Outcome<LedgerLock, LedgerError>::success(std::move(lock));
        }
        if (errno != EWOULDBLOCK) return lock_fault(path, errno);
        // Checked after a try, so a wait of zero still tries once; 50 ms tries at 0, 20, 40 and 60
        // ms, then gives up.
        if (waited >= wait) return held_by(holder_of(fd));
        std::this_thread::sleep_for(LOCK_POLL);
    }
}

}  // namespace lanhe
