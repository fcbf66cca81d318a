#pragma once
// What the ledger's file asks of the file system, which Linux and Windows each do their own
// way. Names are in the file-system encoding (UTF-8 on Windows).
#include <string>
#include <system_error>

namespace lanhe {

// Makes the file at `path` when it is missing, for its owner alone, before SQLite opens it:
// SQLite gives its journal files the file's permissions.
void make_private_file(const std::string& path);

// A file an earlier version left readable to others is narrowed to its owner.
void narrow_to_owner(const std::string& file);

// Renames `from` to `to` unless `to` exists (then std::errc::file_exists); the error.
std::error_code rename_new(const std::string& from, const std::string& to);

// Gives the file `from` the name `to`, replacing a file of that name; the error.
std::error_code rename_over(const std::string& from, const std::string& to);

// Makes the folder `folder` (its parent there already), for its owner alone; the error.
std::error_code make_private_folder(const std::string& folder);

// Whether the file or its journal has come up to the process's file-size limit (ulimit -f),
// which makes a write fail as a full disk would.
bool at_file_size_limit(const std::string& path);

#ifdef _WIN32
// A file-system name as the system's own UTF-16, for the calls that open or name a file.
std::wstring wide_name(const std::string& name);
#endif

}  // namespace lanhe
