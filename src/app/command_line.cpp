/*
 * Turns the program's arguments into a Command and holds the help and version texts. The first
 * argument alone picks the action: options with operands hand on what follows unchecked, the
 * others match only when nothing follows. Whatever fits neither way ends as bad_usage with a
 * message in both languages. Nothing is printed or run here.
 */
#include "command_line.h"

namespace lanhe {

Command parse_command_line(const std::vector<std::string>& arguments) {
    // No arguments gives the default Command, whose action is run. This has to come before
    // front(), which is undefined on an empty vector.
    if (arguments.empty()) return {};
    const std::string& first = arguments.front();
    // The operands are copied as they stand, with neither their number nor their form checked:
    // "--export FROM TO out.csv" passes on three, and "--export" alone passes on none, still as
    // export_receipts. begin() + 1 is valid because the list holds at least one element.
    if (first == "--export" || first == "--day-report")
        return {.action = first == "--export" ? CommandAction::export_receipts
                                              : CommandAction::day_report,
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
    // The options below match only as the sole argument. With more, as in "--help --version", they
    // fall through to the error texts, so an extra word is refused and not silently dropped.
    const bool alone = arguments.size() == 1;
    if (first == "--chain-schema" && alone)
        return {.action = CommandAction::chain_schema, .export_arguments = {}, .error = {}};
    if ((first == "--help" || first == "-h") && alone)
        return {.action = CommandAction::help, .export_arguments = {}, .error = {}};
    if (first == "--version" && alone)
        return {.action = CommandAction::version, .export_arguments = {}, .error = {}};
    // Options are compared whole, so "--export=FILE" ends here as unknown. The order of the tests
    // matters: a known option gets this far only when something follows it, and has to be caught
    // before the test for a leading dash, which would call it unknown.
    std::string error;
    if (first == "--help" || first == "-h" || first == "--version" || first == "--chain-schema")
        error = first + " 后面不能再有参数 / " + first + " takes no arguments";
    else if (first.starts_with("-"))
        error = "没有选项 \"" + first + "\" / unknown option \"" + first + "\"";
    else
        error = "多余的参数 \"" + first + "\" / unexpected argument \"" + first + "\"";
    // The message names only the first argument and, unlike the help and version texts, does not
    // end in a line break.
    return {.action = CommandAction::bad_usage,
            .export_arguments = {},
            .error = "lanhe-monitor: " + error + "（见 / see lanhe-monitor --help）"};
}

// Chinese for the shop, then the same in English.
std::string help_text() {
    // The adjacent literals join into one string, so a literal without \n runs on into the next.
    // Nothing ties the options listed here to parse_command_line: a changed option has to be
    // edited there and in both languages here.
    return "用法：lanhe-monitor [选项]\n"
           "澜禾微信收款监控：列出并播报商户微信号收到的微信支付收款。\n"
           "不带选项时显示窗口和登录用的二维码。\n"
           "\n"
           "  --export 起始日 截止日 文件\n"
           "                         把营业日起始日到截止日（YYYY-MM-DD）的收款写成 CSV 文件\n"
           "                         （文件写 - 即输出到标准输出）\n"
           "  --day-report [营业日] 文件\n"
           "                         把营业日（省略即今天）的日结写成 CSV 文件：笔数、合计、\n"
           "                         每小时的笔数、未监控的时段、首笔和末笔；图表写成同名的\n"
           "                         PNG 文件放在旁边\n"
           "  --backup 文件          把收款记录复制到文件（监控运行时也可以；只有本人可读的\n"
           "                         SQLite 文件）\n"
           "  --chain-report 起始日 截止日 文件\n"
           "                         从总部的服务器（[chain] connection）取出这几天按营业日、\n"
           "                         门店和收银台的连锁数据，写成 CSV 文件（文件写 - 即输出到\n"
           "                         标准输出）\n"
           "  --chain-schema         显示总部的表和收银台的权限（PostgreSQL 的 SQL）\n"
           "  -h, --help             显示本说明后退出\n"
           "      --version          显示版本后退出\n"
           "\n"
           "文件：安装后 config.ini 和 sz.ini 在 $XDG_CONFIG_HOME/lanhe-monitor，日志在\n"
           "$XDG_STATE_HOME/lanhe-monitor，播报的声音在 $XDG_CACHE_HOME/lanhe-monitor，收款记录在\n"
           "$XDG_DATA_HOME/lanhe-monitor；在可写的文件夹里直接运行时，config.ini、sz.ini "
           "和日志就在\n"
           "程序旁边。LANHE_CONFIG 可指定另一个配置文件。收款记录同一时间只由一个监控写入\n"
           "（旁边的锁文件 receipts.sqlite3.lock）。连锁店的收银台（config.ini 里的 [chain]\n"
           "connection、shop 和 till）把每笔收款发给总部。\n"
           "\n"
           "Usage: lanhe-monitor [OPTION]\n"
           "Lists and announces the WeChat Pay receipts of a shop's account (澜禾微信收款监控).\n"
           "Without an option it shows its window, with the QR code to sign in.\n"
           "\n"
           "  --export FROM TO FILE  write the receipts of the business days FROM to TO\n"
           "                         (YYYY-MM-DD) as CSV to FILE (- for standard output)\n"
           "  --day-report [DAY] FILE\n"
           "                         write the close of business day DAY (today when left\n"
           "                         out) as CSV to FILE: count, total, receipts per hour,\n"
           "                         unwatched spans, first and last receipt; its chart goes\n"
           "                         beside it as a PNG of the same name\n"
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

// LANHE_VERSION has to be a macro that expands to a string literal, since it is joined with its
// neighbours at compile time.
std::string version_text() {
    return "lanhe-monitor " LANHE_VERSION "\n";
}

}  // namespace lanhe
