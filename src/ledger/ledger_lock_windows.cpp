#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <charconv>
#include <cstring>
#include <thread>

#include "ledger/ledger_faults.h"
#include "ledger/ledger_file_system.h"
#include "ledger/ledger_lock.h"

namespace lanhe {
namespace {

constexpr std::chrono::milliseconds LOCK_POLL{20};

// Windows locks byte ranges, and a locked byte cannot be read by another program: the lock
// is on a byte far past the process id that the holder writes at the start.
constexpr DWORD LOCKED_BYTE_HIGH = 1;

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::string system_message(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

long holder_of(int fd) {
    char digits[32] = {};
    OVERLAPPED at{};
    DWORD got = 0;
    long process = 0;
    if (ReadFile(handle_of(fd), digits, sizeof digits - 1, &got, &at) && got > 0)
        std::from_chars(digits, digits + got, process);
    return process;
}

void write_holder(int fd) {
    const std::string process = std::to_string(GetCurrentProcessId()) + "\n";
    OVERLAPPED at{};
    DWORD written = 0;
    if (_chsize(fd, 0) == 0)
        WriteFile(handle_of(fd), process.data(), static_cast<DWORD>(process.size()), &written, &at);
}

bool lock_held(int fd) {
    OVERLAPPED at{};
    at.OffsetHigh = LOCKED_BYTE_HIGH;
    return LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at);
}

}  // namespace

// Opened without leave to delete, the lock file can be neither deleted nor renamed while it
// is held.
bool LedgerLock::names_its_file() const {
    return fd_ >= 0;
}

Outcome<LedgerLock, LedgerError> LedgerLock::take(const std::string& ledger_path,
                                                  std::chrono::milliseconds wait) {
    const std::string path = ledger_lock_path(ledger_path);
    int fd = -1;
    const errno_t failed =
        _wsopen_s(&fd, wide_name(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (failed != 0) return lock_fault(path, std::strerror(failed));
    LedgerLock lock(path, fd);
    for (auto waited = std::chrono::milliseconds::zero();; waited += LOCK_POLL) {
        if (lock_held(fd)) {
            write_holder(fd);
            return Outcome<LedgerLock, LedgerError>::success(std::move(lock));
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return lock_fault(path, system_message(error));
        if (waited >= wait) return held_by_fault(holder_of(fd));
        std::this_thread::sleep_for(LOCK_POLL);
    }
}

}  // namespace lanhe
