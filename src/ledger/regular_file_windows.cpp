/*
 * Replaces the content of a disk file through Win32 calls, creating the file when it is absent.
 * The handle is opened first, its type is checked, and only then is the old content cut off and
 * the new written.
 */
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "ledger/ledger_file_system.h"
#include "ledger/receipt_csv.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

Text system_problem() {
    return utf8_to_gbk(std::system_category().message(static_cast<int>(GetLastError())));
}

bool write_whole(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        DWORD put = 0;
        // WriteFile counts in a DWORD and may take less than asked, so 2,500,000 bytes go as
        // 1,048,576, 1,048,576 and 402,848 when each call takes its whole piece.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
        if (!WriteFile(file, data.data(), piece, &put, nullptr) || put == 0) return false;
        data.remove_prefix(put);
    }
    return true;
}

}  // namespace

// A pipe or a device ("CON", "\\.\pipe\...") is refused as on Linux; its open never waits.
Done<LedgerError> write_regular_file(const std::string& file, const std::string& content) {
    const auto refused = [](Text why) {
        return Failure<LedgerError>{LedgerError::not_written, why};
    };
    // OPEN_ALWAYS leaves existing bytes alone until the type is known; SetEndOfFile then cuts at
    // the starting position, zero.
    const HANDLE out = CreateFileW(wide_name(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return refused(system_problem());
    Text problem;
    if (GetFileType(out) != FILE_TYPE_DISK)
        problem = "not a regular file: only a regular file is written";
    else if (!SetEndOfFile(out) || !write_whole(out, content))
        problem = system_problem();
    // A failed close counts as a failed write but never replaces an earlier problem.
    if (!CloseHandle(out) && problem.empty()) problem = system_problem();
    if (!problem.empty()) return refused(problem);
    return Done<LedgerError>::done();
}

}  // namespace lanhe
