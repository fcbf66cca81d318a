#include "ledger/ledger_lock.h"

#include <unistd.h>

#include <utility>

namespace lanhe {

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
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

}  // namespace lanhe
