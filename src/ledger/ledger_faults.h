#pragma once
// What went wrong with the ledger's file, told to the shop in the window's words.
#include <string>

#include "ledger/ledger_error.h"
#include "text/types.h"

namespace lanhe {

// The failure of an SQLite result code (primary or extended) and its message, its text in
// GBK, such as "收款记录无法保存：磁盘已满".
Failure<LedgerError> ledger_fault(int sqlite_code, const std::string& message);

// The folder of the file could not be made.
Failure<LedgerError> folder_fault(const std::string& folder, const std::string& why);

// A file whose schema version this program does not know (a newer program wrote it).
Failure<LedgerError> newer_version_fault(int version);

// A file that holds other tables: some other program's database.
Failure<LedgerError> foreign_file_fault();

// A damaged file that could not be moved out of the way.
Failure<LedgerError> corrupt_not_moved_fault(const std::string& why);

// A write went past the largest file the system lets the program make (ulimit -f).
Failure<LedgerError> size_limit_fault();

// The file was moved, deleted or replaced while the program had it open, and the receipts
// it held were written into the file at `path`.
Text moved_under_program_text(const std::string& path);

// A damaged file was moved to `moved_to` and a new one made.
Text moved_aside_text(const std::string& moved_to);

}  // namespace lanhe
