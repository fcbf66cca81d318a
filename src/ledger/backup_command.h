#pragma once
// `lanhe-monitor --backup FILE`: a copy of the live ledger through SQLite's online backup,
// consistent while the program goes on writing, without a window.
#include <iosfwd>
#include <string>
#include <vector>

#include "ledger/ledger_error.h"

namespace lanhe {

// The one argument after "--backup": the file to write (file-system encoding).
Outcome<std::string, LedgerError> parse_backup_arguments(const std::vector<std::string>& arguments);

// Copies the ledger at `ledger_path` to `file`: written beside it under a passing name and
// put in its place only once complete, readable by this user only, a file of its own (no
// journal beside it). How many receipts it holds; the failure says why (GBK).
Outcome<long long, LedgerError> backup_ledger(const std::string& ledger_path,
                                              const std::string& file);

// The exit code: 0 when written, 1 when the ledger cannot be read or the file not written,
// with the reason on `errors` (UTF-8).
int run_backup(const std::string& ledger_path, const std::string& file, std::ostream& errors);

}  // namespace lanhe
