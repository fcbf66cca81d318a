#pragma once
// Starting and ending processes. Paths are in the file system's encoding (UTF-8); on Windows
// they go to the system as UTF-16, and the arguments as one command line quoted the way the C
// runtime reads it back.
#include <string>
#include <vector>

namespace lanhe {

// Starts `program` with `arguments` detached from this process: in a session of its own
// with no terminal, its standard streams on /dev/null, none of this process's other open
// files, and `working_directory` as its current directory (on Windows: without a console, in
// a process group of its own, inheriting no handle). Does not wait for it. True when the
// program was started.
bool start_detached_process(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_directory);

// The full path of the running executable; empty when it cannot be told.
std::string executable_path();

// Ends the process `process_id`, or this process when it is null: this process ends at once
// with exit code 0, without clean-up (and the call does not return); another one is killed.
// True when the termination was carried out.
bool terminate_process(const int* process_id = nullptr);

// A write past the file-size limit (ulimit -f) becomes an error of that write, as on a full
// disk, instead of ending the process with SIGXFSZ: the program goes on, keeping in memory
// what it could not write. Nothing to do on Windows, which has no such signal.
void ignore_file_size_signal();

}  // namespace lanhe
