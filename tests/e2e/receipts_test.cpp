// The whole program, signed in at the sandbox, listing, summing up and announcing receipts.
#include <gtest/gtest.h>

#include <QTableWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/main_window.h"
#include "program/program.h"
#include "program/settings_file.h"
#include "app/tray.h"
#include "e2e/program_under_test.h"
#include "platform/profile_file.h"
#include "script/wx_time.h"

namespace lanhe::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A lost session is followed by a relaunch after 100 ms, not seconds. Set while the test
// process has no thread yet: the program's threads read it.
[[maybe_unused]] const bool short_restart_wait = ::setenv("LANHE_RESTART_WAIT_MS", "100", 1) == 0;

// Compared whole in the lost-session test. The text says 5 seconds although the wait is set to 100
// ms here.
const std::string WARNING = "微信掉线啦~~，5 秒后将为您重启监控系统，请注意扫描！";

// The words are the amount as it is read aloud, without a trailing zero: "12.50" is "一十二点五" and
// "8.80" is "八点八".
std::string spoken_receipt(const std::string& words) {
    return "微信收款到账" + words + "元，欢迎再次光临！";
}

// Builds the sandbox's description of one pay notice. Tests add optional fields to the result,
// such as the timestamp, the order number, the sender or the number of copies.
json receipt(int layout, const std::string& amount, const std::string& remark,
             const std::string& summary) {
    return {{"kind", "receipt"},
            {"layout", layout},
            {"amount", amount},
            {"remark", remark},
            {"summary", summary}};
}

// Shortens the calls by supplying the fixture's own sandbox control. The members hide the free
// functions of the same names, so they call them through testing::, which here finds
// lanhe::testing and not the test library's namespace; unqualified, the name would find the member
// itself.
class ProgramTest : public SignedInProgramTest {
protected:
    bool deliver(const std::vector<json>& messages) {
        return testing::deliver(control(), messages);
    }
    std::vector<std::string> receipts_spoken(long since = 0) {
        return testing::receipts_spoken(control(), since);
    }
};

// The two layouts fill the last cells from different fields: the first shows its timestamp both as
// a time and as the number, the second its own time text and order number. The label keeps the
// summary of the receipt handled last.
TEST_F(ProgramTest, BothLayoutsAreListedWithTheirCells) {
    json first = receipt(1, "12.50", "谢谢老板", "今日第1笔收款，共计￥12.50");
    first["timestamp"] = 1521853500;
    json second = receipt(2, "8.80", "小明", "今日共收款2笔，合计￥21.30");
    second["order_no"] = "4200000123";
    second["time_text"] = "2018-03-24 09:05:00";
    ASSERT_TRUE(deliver({first, second}));

    ASSERT_EQ(program->row_count(), 2);
    // Computed with the same function rather than written out, so this checks which value reaches
    // the cell, not the conversion.
    const QString stamp_time = QString::fromLatin1(wx_time_to_text("1521853500"));
    EXPECT_EQ(program->row(0),
              (std::vector<QString>{"1", "12.50", stamp_time, "谢谢老板", "1521853500"}));
    EXPECT_EQ(program->row(1),
              (std::vector<QString>{"2", "8.80", "2018-03-24 09:05:00", "小明", "4200000123"}));
    EXPECT_EQ(program->label(), "今日共收款2笔，合计￥21.30");
    // The second is asked for once the first has been heard to its end.
    ASSERT_TRUE(pump_until([&] { return receipts_spoken().size() == 2; }));
    EXPECT_EQ(receipts_spoken(),
              (std::vector<std::string>{spoken_receipt("一十二点五"), spoken_receipt("八点八")}));
}

TEST_F(ProgramTest, TheSameNoticeTwiceGivesOneRowAndOneAnnouncement) {
    // Two ways to repeat a notice are tried: two copies within one sync, then the last message
    // again in a later sync.
    json twice = receipt(1, "3.00", "两次", "今日第1笔收款，共计￥3.00");
    twice["copies"] = 2;
    ASSERT_TRUE(deliver({twice}));
    ASSERT_TRUE(deliver({{{"kind", "repeat_last"}}}));
    EXPECT_EQ(program->row_count(), 1);
    EXPECT_EQ(receipts_spoken(), std::vector<std::string>{spoken_receipt("三")});
}

// Neither message is a pay notice, though the first carries the amount and summary markers and the
// second is an app message whose link contains "timestamp=". The label must keep its initial text.
TEST_F(ProgramTest, ATextWithTheAmountMarkerAndAShareAddNothing) {
    ASSERT_TRUE(deliver({{{"kind", "text"}, {"content", "收款金额：￥5.00<br/>汇总：假的<br/>"}},
                         {{"kind", "raw"},
                          {"msg_type", 49},
                          {"content",
                           "&lt;msg&gt;&lt;appmsg&gt;&lt;title&gt;好文章分享"
                           "&lt;/title&gt;&lt;url&gt;https://mp.weixin.qq.com/"
                           "s?timestamp=1&amp;x=1&lt;/url&gt;&lt;/appmsg&gt;"}}}));
    EXPECT_EQ(program->row_count(), 0);
    EXPECT_EQ(program->label(), "暂无收款信息");
    EXPECT_TRUE(receipts_spoken().empty());
}

// A contact's or a group's message that looks like a receipt is no payment: the shop hears
// only the pay-notice account's.
TEST_F(ProgramTest, AContactsAndAGroupsReceiptLikeMessagesAreIgnored) {
    json from_contact = receipt(1, "888.00", "骗子", "今日第1笔收款，共计￥888.00");
    from_contact["from"] = "contact";
    json from_group = receipt(2, "666.00", "群友", "今日共收款1笔，合计￥666.00");
    from_group["from"] = "group";
    // The genuine receipt comes last in the same sync, so its row shows that the program got past
    // the two before it.
    ASSERT_TRUE(deliver({from_contact, from_group, receipt(1, "2.00", "真的", "2")}));
    ASSERT_EQ(program->row_count(), 1);
    EXPECT_EQ(program->row(0)[1], "2.00");
    EXPECT_EQ(receipts_spoken(), std::vector<std::string>{spoken_receipt("二")});
    EXPECT_EQ(control().violation_count(), 0);
}

TEST_F(ProgramTest, UntickedBoxListsAndLabelsWithoutAnnouncing) {
    program->set_voice_reminder(false);
    ASSERT_TRUE(deliver({receipt(2, "6.60", "静音", "今日共收款1笔，合计￥6.60")}));
    EXPECT_EQ(program->row_count(), 1);
    EXPECT_EQ(program->label(), "今日共收款1笔，合计￥6.60");
    EXPECT_TRUE(receipts_spoken().empty());

    program->set_voice_reminder(true);
    ASSERT_TRUE(deliver({receipt(1, "1.00", "有声", "今日第2笔收款，共计￥7.60")}));
    // The whole list is compared, so this also shows that the receipt of 6.60 was dropped from the
    // voice and not kept until the box was ticked again.
    EXPECT_EQ(receipts_spoken(), std::vector<std::string>{spoken_receipt("一")});
}

// Numbering runs on across syncs and layouts: the first sync gives rows 1 and 2, the second gives
// 3.
TEST_F(ProgramTest, TheThirdReceiptIsNumberedThree) {
    ASSERT_TRUE(deliver({receipt(1, "1.00", "a", "1"), receipt(2, "2.00", "b", "2")}));
    ASSERT_TRUE(deliver({receipt(1, "3.00", "c", "3")}));
    ASSERT_EQ(program->row_count(), 3);
    EXPECT_EQ(program->row(2)[0], "3");
    EXPECT_EQ(program->row(2)[1], "3.00");
}

// Only the start of the caption is compared, so text after the date is allowed. tm_year counts
// from 1900 and tm_mon from 0, so a tm_mon of 2 gives "3月", with no leading zero.
bool disconnected_today(const QString& caption) {
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const QString date = QString("已掉线！！！！！%1年%2月%3日")
                             .arg(today.tm_year + 1900)
                             .arg(today.tm_mon + 1)
                             .arg(today.tm_mday);
    return caption.startsWith(date);
}

TEST_F(ProgramTest, ALostSessionShowsTheCaptionLeavesTheFlagAndWarns) {
    // The log mark and the QR code are both noted before the disconnection, so that the warning
    // and the fresh code can be told from what sign-in left.
    const long since = last_seq(control());
    const std::string first_uuid = control().latest_uuid();
    ASSERT_TRUE(control().disconnect());
    ASSERT_TRUE(pump_until([&] { return disconnected_today(program->caption()); }));
    ASSERT_TRUE(pump_until([&] { return !announcements(control(), since).empty(); }));
    EXPECT_EQ(announcements(control(), since), std::vector<std::string>{WARNING});
    // This test program is not in the program's folder, so no relaunch can begin: the same
    // process shows a fresh QR code and says why, its tray icon staying; and as it goes on,
    // the flag that marked the next start as a restart is cleared again.
    EXPECT_TRUE(pump_until(
        [&] { return program->state().status().current().state == WatchState::relaunch_failed; }));
    EXPECT_TRUE(pump_until([&] { return control().latest_uuid() != first_uuid; }));
    EXPECT_TRUE(program->tray().shown());
    // The default "-" differs from the expected empty value, so a missing key would not pass for a
    // cleared flag.
    EXPECT_EQ(
        read_profile_string(SETTINGS_SECTION, RESTART_KEY, "-", program->state().settings_file()),
        "");
}

TEST_F(ProgramTest, WhileQuittingOnlyTheCaptionChanges) {
    ASSERT_TRUE(deliver({receipt(1, "2.00", "a", "今日第1笔收款，共计￥2.00")}));
    // Sets only the flag, without the rest of the quit sequence, so the session still runs and
    // notices the disconnection.
    program->state().is_quitting = 1;
    // Marked after the receipt was delivered, so that its announcement is not counted below.
    const long since = last_seq(control());
    ASSERT_TRUE(control().disconnect());
    ASSERT_TRUE(pump_until([&] { return disconnected_today(program->caption()); }));
    // Something that must not happen cannot be waited for, so the program gets 500 ms, five times
    // the restart wait set above, in which to do it wrongly.
    pump_for(500ms);
    EXPECT_TRUE(announcements(control(), since).empty());
    // The constructor removed any earlier sz.ini, so one found here would have been written by
    // this program.
    EXPECT_FALSE(std::filesystem::exists(program->folder() / "sz.ini"));
    EXPECT_EQ(program->row_count(), 1);
    EXPECT_EQ(program->label(), "今日第1笔收款，共计￥2.00");
}

}  // namespace
}  // namespace lanhe::testing
