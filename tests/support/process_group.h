#pragma once
// A helper process started in a process group of its own (dbus-run-session and what runs on
// its bus), so that ending the group ends all of it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace lanhe::testing {

// Starts `arguments` (the program, looked up on PATH, first); -1 when it could not start.
pid_t spawn_process_group(const std::vector<std::string>& arguments);

// Ends the group that `pid` leads and waits for its leader; nothing for -1.
void end_process_group(pid_t pid);

}  // namespace lanhe::testing
