#pragma once
// The program's command line: no arguments runs the monitor; --help, --version, --export,
// --day-report, --backup, --chain-schema and --chain-report do their work without a window, so
// that they run without a display.
#include <string>
#include <vector>

namespace lanhe {

enum class CommandAction {
    run,
    help,
    version,
    export_receipts,
    day_report,
    backup_ledger,
    chain_schema,
    chain_report,
    bad_usage
};

struct Command {
    CommandAction action = CommandAction::run;
    // what follows --export, --day-report, --backup or --chain-report
    std::vector<std::string> export_arguments;
    std::string error;  // with bad_usage: what was wrong
};

// The exit code of a command line the program does not understand.
inline constexpr int BAD_USAGE_EXIT = 2;

// `arguments` without the program's own name.
Command parse_command_line(const std::vector<std::string>& arguments);

std::string help_text();
std::string version_text();

}  // namespace lanhe
