#pragma once
// The stored session's file on this system: a folder of this user's alone, and a file read
// only when it is a plain one of this user's that no one else may read.
#include <string>

#include "session/session_store.h"

namespace lanhe {

// Makes `folder` (and those above it) when missing and keeps it to this user alone; whether
// it is so now.
bool make_session_folder(const std::string& folder);

// The text of the session file `file`, nothing when there is none, or why it is not taken.
KeptText read_session_file(const std::string& file);

void remove_session_file(const std::string& file);

}  // namespace lanhe
