/*
 * Builds one shell command line that enters the folder, runs the program there with a cleared
 * environment, and returns its exit code with what it wrote.
 */
#include "support/bare_program.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/file_text.h"

namespace lanhe::testing {
namespace {

// `word` quoted for the shell, as one word whatever it holds.
std::string quoted(const std::string& word) {
    std::string text = "'";
    // A single quote cannot stand inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

}  // namespace

CommandRun run_bare_program(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments,
                            const std::string& size_limit) {
    std::string command =
        "cd " + quoted(folder.string()) + " && " +
        (size_limit.empty() ? "" : "ulimit -f " + size_limit + " && ") +
        "env -i PATH=/usr/bin:/bin LANHE_CONFIG=" + quoted((folder / "config.ini").string()) + " " +
        quoted(LANHE_BINARY_DIR "/src/app/lanhe-monitor");
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    // These relative names land in `folder` because the cd has run by then.
    command += " >out.txt 2>errors.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(folder / "out.txt"),
            read_file(folder / "errors.txt")};
}

}  // namespace lanhe::testing
