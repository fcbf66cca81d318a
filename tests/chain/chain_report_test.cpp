// The head office's report from a real server: each day, shop and till with its count, sum,
// unwatched minutes split at the business day's start and last sign of life; a silent till
// shows too; arguments checked; an unreachable server is exit code 1 with the password kept.
#include <gtest/gtest.h>

#include <sstream>

#include "chain/chain_link.h"
#include "chain/chain_report.h"
#include "chain_fixture.h"

namespace lanhe {
namespace {

using namespace std::chrono;

system_clock::time_point china_time(int d, int hour, int minute) {
    return sys_days(year(2026) / December / day(d)) + hours(hour - 8) + minutes(minute);
}

OwedRow owed_receipt(int d, const std::string& code, const std::string& amount, long fen) {
    LedgerReceipt receipt;
    receipt.amount = amount;
    receipt.fen = fen;
    receipt.match_code = code;
    receipt.key = code;
    receipt.day = Day(year(2026), December, day(d));
    receipt.arrived = china_time(d, 12, 0);
    receipt.nickname = gbk("澜禾小店");
    return {0, {}, receipt, {}};
}

TEST_F(ChainTill, TheReportGivesEachDayShopAndTillItsFigures) {
    auto link = ChainLink::open(server_->connection());
    ASSERT_TRUE(link.ok()) << gbk_to_utf8(link.error());
    UnwatchedPeriod span;
    span.start = china_time(21, 23, 50);
    span.end = china_time(22, 0, 20);
    span.cause = UnwatchedCause::session_lost;
    const std::vector<OwedRow> first = {
        owed_receipt(21, "A", "12.50", 1250), owed_receipt(21, "B", "0.01", 1), {0, {}, {}, span}};
    ASSERT_TRUE(link.value()->send(first, {gbk("一号店"), gbk("收银1")}, {}).ok());
    ASSERT_TRUE(
        link.value()
            ->send({owed_receipt(22, "C", "=100.00", 10000)}, {gbk("一号店"), gbk("=2")}, {})
            .ok());

    const FixedZone zone(hours(8));
    const auto rows = read_chain_report(server_->connection(), Day(year(2026), December, day(21)),
                                        Day(year(2026), December, day(22)),
                                        {minutes(0), zone, china_time(23, 0, 0)});
    ASSERT_TRUE(rows.ok()) << gbk_to_utf8(rows.error());
    std::ostringstream csv;
    write_chain_report_csv(rows.value(), csv);
    const std::string text = csv.str();
    ASSERT_EQ(rows.value().size(), 4u) << text;
    // Each till's last sign of life, local time; a name a spreadsheet would run is guarded.
    const std::string seen_2 = gbk_to_utf8(rows.value()[0].last_seen);
    const std::string seen_1 = gbk_to_utf8(rows.value()[1].last_seen);
    EXPECT_EQ(seen_1.size(), 19u) << seen_1;
    EXPECT_EQ(text,
              "\xEF\xBB\xBF日期,门店,收银台,笔数,合计,未监控分钟,最后联系\r\n"
              "2026-12-21,一号店,'=2,0,0.00,0," +
                  seen_2 + "\r\n" + "2026-12-21,一号店,收银1,2,12.51,10," + seen_1 + "\r\n" +
                  "2026-12-22,一号店,'=2,1,100.00,0," + seen_2 + "\r\n" +
                  "2026-12-22,一号店,收银1,0,0.00,20," + seen_1 + "\r\n");
}

TEST_F(ChainTill, TheReportOfAServerAwayIsExitCodeOneAndKeepsThePassword) {
    server_->stop();
    ChainSettings chain{server_->connection("password=s3cret connect_timeout=2"), "a", "b"};
    const FixedZone zone(hours(8));
    std::ostringstream out, errors;
    const auto request = parse_chain_report_arguments({"2026-12-01", "2026-12-31", "-"});
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(run_chain_report(request.value(), chain, {minutes(0), zone, {}}, out, errors), 1);
    EXPECT_NE(errors.str().find("the head office cannot be reached"), std::string::npos)
        << errors.str();
    EXPECT_NE(errors.str().find("password=***"), std::string::npos) << errors.str();
    EXPECT_EQ(errors.str().find("s3cret"), std::string::npos) << errors.str();
    EXPECT_EQ(out.str(), "");
}

TEST(ChainReportArguments, BadArgumentsSayWhatIsWrong) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"2026-12-01", "2026-12-31"}, "usage: lanhe-monitor --chain-report"},
        {{"2026-13-01", "2026-12-31", "-"}, "FROM: "},
        {{"2026-12-01", "x", "-"}, "TO: "},
        {{"2026-12-31", "2026-12-01", "-"}, "comes after TO"},
        {{"2000-01-01", "2026-12-01", "-"}, "more than ten years"},
        {{"2026-12-01", "2026-12-31", ""}, "FILE is empty"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_chain_report_arguments(c.arguments);
        ASSERT_FALSE(parsed.ok()) << c.error;
        EXPECT_EQ(parsed.code(), ChainError::bad_arguments) << c.error;
        EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    }
    EXPECT_TRUE(parse_chain_report_arguments({"2026-12-01", "2026-12-01", "x.csv"}).ok());
}

}  // namespace
}  // namespace lanhe
