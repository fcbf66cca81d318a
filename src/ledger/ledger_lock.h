#pragma once
// The lock beside the ledger ("<ledger>.lock"): one program at a time writes a ledger, so that
// two copies on one file never share the mark of the program that watches, and the second
// is told so instead. Readers (the export, the backup) need no lock.
#include <chrono>
#include <string>

#include "ledger/ledger_error.h"

namespace lanhe {

class LedgerLock {
public:
    LedgerLock() = default;
    ~LedgerLock();
    LedgerLock(LedgerLock&& other) noexcept;
    LedgerLock& operator=(LedgerLock&& other) noexcept;
    LedgerLock(const LedgerLock&) = delete;
    LedgerLock& operator=(const LedgerLock&) = delete;

    // Takes the lock of the ledger at `ledger_path` (its folder made already), waiting up to
    // `wait` for the program that holds it. The failure (held_elsewhere) names that
    // program's process, as the window shows it (GBK). Held until the object goes; the system
    // lets go of it when the process ends, however it ends.
    static Outcome<LedgerLock, LedgerError> take(const std::string& ledger_path,
                                                 std::chrono::milliseconds wait);

    bool held() const { return fd_ >= 0; }
    // Whether the lock's path still names the file locked (same device and inode): a lock
    // file deleted with the ledger's folder locks nothing another program could see.
    bool names_its_file() const;

private:
    LedgerLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::string path_;
    int fd_ = -1;
};

// "<ledger>.lock".
std::string ledger_lock_path(const std::string& ledger_path);

}  // namespace lanhe
