// The program's command line, read before any window is made.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace lanhe {
namespace {

// One command line and what it must parse to. The arguments leave out the program's own name, so
// an empty list stands for a plain start and gives run.
struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    std::string error;  // a part of it
};

TEST(CommandLine, EachCommandLineHasOneMeaning) {
    const std::vector<Case> cases = {
        {{}, CommandAction::run, ""},
        {{"--help"}, CommandAction::help, ""},
        {{"-h"}, CommandAction::help, ""},
        {{"--version"}, CommandAction::version, ""},
        {{"--export", "2025-01-01", "2025-01-31", "-"}, CommandAction::export_receipts, ""},
        // The export's own arguments are checked by the export.
        {{"--export"}, CommandAction::export_receipts, ""},
        {{"--day-report", "-"}, CommandAction::day_report, ""},
        {{"--chain-report", "2025-01-01", "2025-01-31", "-"}, CommandAction::chain_report, ""},
        {{"--chain-schema"}, CommandAction::chain_schema, ""},
        {{"--chain-schema", "x"}, CommandAction::bad_usage, "--chain-schema takes no arguments"},
        {{"--backup", "copy.sqlite3"}, CommandAction::backup_ledger, ""},
        {{"--bogus"}, CommandAction::bad_usage, "unknown option \"--bogus\""},
        {{"-platform", "xcb"}, CommandAction::bad_usage, "unknown option \"-platform\""},
        {{"shop.ini"}, CommandAction::bad_usage, "unexpected argument \"shop.ini\""},
        {{"--help", "--version"}, CommandAction::bad_usage, "--help takes no arguments"},
        {{"--version", "x"}, CommandAction::bad_usage, "--version takes no arguments"},
        {{""}, CommandAction::bad_usage, "unexpected argument \"\""},
    };
    for (const Case& c : cases) {
        const Command command = parse_command_line(c.arguments);
        // Printed with each failure, since the rows share one loop and a bare mismatch would not
        // tell which of them broke.
        const std::string shown = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(command.action, c.action) << shown;
        // An empty expected text is found at position 0 of whatever the error holds, so this check
        // bites only in the rows that name a message, which are the bad_usage ones.
        EXPECT_NE(command.error.find(c.error), std::string::npos) << shown << command.error;
        // A refusal must also point the user to the help, whatever its cause.
        if (c.action == CommandAction::bad_usage) {
            EXPECT_NE(command.error.find("lanhe-monitor --help"), std::string::npos) << shown;
        }
    }
}

TEST(CommandLine, TheExportGetsWhatFollowsIt) {
    // The option itself is dropped and the rest keeps its order. "a" and "b" are not dates, yet
    // they come through unchanged.
    const Command command = parse_command_line({"--export", "a", "b", "c"});
    EXPECT_EQ(command.export_arguments, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(CommandLine, TheVersionIsTheBuildsAndTheHelpNamesEveryOption) {
    // Compared whole, so the single line break at the end counts as well.
    EXPECT_EQ(version_text(), std::string("lanhe-monitor ") + LANHE_VERSION + "\n");
    for (const char* option :
         {"--export FROM TO FILE", "--backup FILE", "--chain-report FROM TO FILE", "--chain-schema",
          "--help", "--version", "LANHE_CONFIG", "[chain]", "用法：", "--export 起始日 截止日 文件",
          "--backup 文件", "--chain-report 起始日 截止日 文件", "--day-report [DAY] FILE",
          "--day-report [营业日] 文件", "显示本说明后退出"})
        EXPECT_NE(help_text().find(option), std::string::npos) << option;
    // Chinese first, the English beside it.
    EXPECT_LT(help_text().find("用法："), help_text().find("Usage:"));
    // The Chinese wording comes first and the English after a slash; the table above matches just
    // the English tail of this same message.
    EXPECT_NE(parse_command_line({"--bogus"}).error.find("没有选项 \"--bogus\" / unknown option"),
              std::string::npos);
}

}  // namespace
}  // namespace lanhe
