#include "command_line.h"

namespace lanhe {

Command parse_command_line(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    const std::string& first = arguments.front();
    if (first == "--export")
        return {.action = CommandAction::export_receipts,
                .export_arguments = {arguments.begin() + 1, arguments.end()},
                .error = {}};
    if (first == "--chain-report")
        return {.action = CommandAction::chain_report,
                .export_arguments = {arguments.begin() + 1, arguments.end()},
                .error = {}};
    if (first == "--backup")
        return {.action = CommandAction::backup_ledger,
                .export_arguments = {arguments.begin() + 1, arguments.end()},
                .error = {}};
    const bool alone = arguments.size() == 1;
    if (first == "--chain-schema" && alone)
        return {.action = CommandAction::chain_schema, .export_arguments = {}, .error = {}};
    if ((first == "--help" || first == "-h") && alone)
        return {.action = CommandAction::help, .export_arguments = {}, .error = {}};
    if (first == "--version" && alone)
        return {.action = CommandAction::version, .export_arguments = {}, .error = {}};
    std::string error;
    if (first == "--help" || first == "-h" || first == "--version" || first == "--chain-schema")
        error = first + " takes no arguments";
    else if (first.starts_with("-"))
        error = "unknown option \"" + first + "\"";
    else
        error = "unexpected argument \"" + first + "\"";
    return {.action = CommandAction::bad_usage,
            .export_arguments = {},
            .error = "lanhe-monitor: " + error + " (see lanhe-monitor --help)"};
}

std::string help_text() {
    return "Usage: lanhe-monitor [OPTION]\n"
           "Lists and announces the WeChat Pay receipts of a shop's account (澜禾微信收款监控).\n"
           "Without an option it shows its window, with the QR code to sign in.\n"
           "\n"
           "  --export FROM TO FILE  write the receipts of the business days FROM to TO\n"
           "                         (YYYY-MM-DD) as CSV to FILE (- for standard output)\n"
           "  --backup FILE          copy the receipt ledger, also while the monitor runs,\n"
           "                         to FILE (an SQLite file readable by its owner only)\n"
           "  --chain-report FROM TO FILE\n"
           "                         write the chain's figures of those days, by day, shop\n"
           "                         and till, from the head office's server ([chain]\n"
           "                         connection) as CSV to FILE (- for standard output)\n"
           "  --chain-schema         print the head office's tables and the tills' grants\n"
           "                         (SQL for PostgreSQL)\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Files: installed, config.ini and sz.ini are in $XDG_CONFIG_HOME/lanhe-monitor,\n"
           "the log in $XDG_STATE_HOME/lanhe-monitor, announcements in\n"
           "$XDG_CACHE_HOME/lanhe-monitor and receipts in $XDG_DATA_HOME/lanhe-monitor; run from\n"
           "a folder it may write to, it keeps config.ini, sz.ini and its log beside itself.\n"
           "LANHE_CONFIG names another configuration file. The ledger is written by one\n"
           "monitor at a time (the lock beside it, receipts.sqlite3.lock). A till of a chain\n"
           "([chain] connection, shop and till in config.ini) sends every receipt to the head\n"
           "office.\n";
}

std::string version_text() {
    return "lanhe-monitor " LANHE_VERSION "\n";
}

}  // namespace lanhe
