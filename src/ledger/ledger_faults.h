#pragma once
// What went wrong with the ledger's file, told to the shop in the window's words.
#include <string>

#include "text/types.h"

namespace lanhe {

// The text for an SQLite result code (primary or extended) and its message, in GBK, such as
// "收款记录无法保存：磁盘已满".
Text ledger_fault_text(int sqlite_code, const std::string& message);

// The folder of the file could not be made.
Text folder_fault_text(const std::string& folder, const std::string& why);

// A file whose schema version this program does not know (a newer program wrote it).
Text newer_version_text(int version);

// A file that holds other tables: some other program's database.
Text foreign_file_text();

// A damaged file that could not be moved out of the way.
Text corrupt_not_moved_text(const std::string& why);

// A write went past the largest file the system lets the program make (ulimit -f).
Text size_limit_text();

// The file was moved, deleted or replaced while the program had it open, and the receipts
// it held were written into the file at `path`.
Text moved_under_program_text(const std::string& path);

// A damaged file was moved to `moved_to` and a new one made.
Text moved_aside_text(const std::string& moved_to);

// Another program holds the ledger's lock: process `process` (0 when it is not known).
Text held_by_text(long process);

// The lock file at `path` could not be made or locked.
Text lock_fault_text(const std::string& path, const std::string& why);

// Whether the code says the file is damaged or no database at all.
bool is_corrupt_code(int sqlite_code);

}  // namespace lanhe
