#include "monitor/watch_status.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_clock.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

struct StatusFixture : ::testing::Test {
    testing::FakeClock clock;
    FixedZone zone{std::chrono::hours(8)};
    WatchStatus status{clock, zone};
    std::vector<Text> told;

    void SetUp() override {
        status.subscribe([this](const WatchReport&, const Text& text) { told.push_back(text); });
    }
};

// Observers hear every change once, in order, and nothing when a report changes nothing.
TEST_F(StatusFixture, ObserversHearEachChangeOnce) {
    status.report(WatchState::waiting_for_scan);
    status.report(WatchState::waiting_for_scan);
    status.report_no_network(NetworkFailure::time_out, std::chrono::milliseconds(1500));
    status.report_no_network(NetworkFailure::time_out, std::chrono::milliseconds(1500));
    status.report_speech(SpeechTrouble::quota);
    ASSERT_EQ(told.size(), 4u);  // the state at subscription, then three changes
    EXPECT_EQ(told[0], gbk("正在获取登录二维码…"));
    EXPECT_EQ(told[1], gbk("请用手机微信扫描二维码登录"));
    EXPECT_EQ(told[2], gbk("网络不通（连接超时），2 秒后重试"));
    EXPECT_EQ(told[3],
              gbk("网络不通（连接超时），2 秒后重试；语音服务拒绝（额度用完），改用本机语音"));
}

// "Since" is when the state began; a change of its details keeps it.
TEST_F(StatusFixture, WatchingSaysSinceWhen) {
    clock.advance(std::chrono::minutes(5));
    status.report(WatchState::watching);
    const auto since = status.current().since;
    clock.advance(std::chrono::minutes(1));
    status.report_speech(SpeechTrouble::credentials);
    EXPECT_EQ(status.current().since, since);
    EXPECT_TRUE(status.current().watching());
    EXPECT_NE(status.text().find(gbk("正在监控收款（自 ")), Text::npos);
    status.report(WatchState::login_refused, gbk("不能登录"));
    EXPECT_FALSE(status.current().watching());
    EXPECT_EQ(told.back(),
              gbk("登录被拒绝：不能登录　微信不允许这个帐号在网页上登录时，再扫码也会被拒绝："
                  "请换一个微信号登录来接收收款通知，或改用微信自己的电脑版客户端。"
                  "也可扫描新的二维码再试一次。；语音服务拒绝（密钥无效），改用本机语音"));
}

// While the voice box is unticked the status says so, whatever the state; ticked again, the
// words go.
TEST_F(StatusFixture, AMutedVoiceIsToldInTheStatus) {
    status.report(WatchState::watching);
    status.report_voice_off(true);
    const Text muted = told.back();
    EXPECT_NE(muted.find(gbk("正在监控收款（自 ")), Text::npos);
    EXPECT_NE(muted.find(gbk("；语音提醒已关闭")), Text::npos);
    EXPECT_TRUE(status.current().watching());
    status.report(WatchState::session_lost);
    EXPECT_EQ(told.back(), gbk("微信掉线，收款未在监控，正在重启…；语音提醒已关闭"));
    status.report_voice_off(false);
    EXPECT_EQ(told.back(), gbk("微信掉线，收款未在监控，正在重启…"));
}

// A till of a chain: rows that have waited long for the head office, and receipts it holds
// with another amount, follow whatever the state says; the state itself is unchanged.
TEST_F(StatusFixture, RowsOwedToTheHeadOfficeAreAddedToTheLine) {
    status.report(WatchState::watching);
    status.report_chain(12, 0);
    EXPECT_TRUE(status.current().watching());
    EXPECT_EQ(told.back(), gbk("正在监控收款（自 06:13:20 起）；总部同步：12 笔待上传"));
    status.report_chain(0, 1);
    EXPECT_EQ(told.back(), gbk("正在监控收款（自 06:13:20 起）；总部同步：1 笔金额与总部记录不符"));
    status.report_chain(0, 0);
    EXPECT_EQ(told.back(), gbk("正在监控收款（自 06:13:20 起）"));
}

// Replies that cannot be read are told beside the state until one can be read again.
TEST_F(StatusFixture, UnreadableRepliesAreToldBesideTheState) {
    status.report(WatchState::watching);
    status.report_unreadable_replies(true);
    EXPECT_FALSE(status.current().watching());
    EXPECT_NE(told.back().find(gbk("；微信的回复无法读取，收款可能漏报")), Text::npos);
    EXPECT_EQ(told.back().rfind(gbk("正在监控收款"), 0), 0u);
    status.report(WatchState::out_of_reach);
    EXPECT_NE(told.back().find(gbk("；微信的回复无法读取，收款可能漏报")), Text::npos);
    status.report(WatchState::watching);
    status.report_unreadable_replies(false);
    EXPECT_TRUE(status.current().watching());
    EXPECT_EQ(told.back().find(gbk("无法读取")), Text::npos);
}

// Everything beside the state at once: the unreadable replies first (receipts may be missed),
// then the muted voice, the speech service and the head office.
TEST_F(StatusFixture, EveryNoteBesideTheStateIsToldInOneLine) {
    status.report(WatchState::watching);
    status.report_unreadable_replies(true);
    status.report_voice_off(true);
    status.report_chain(3, 0);
    EXPECT_EQ(told.back(), gbk("正在监控收款（自 06:13:20 起）；微信的回复无法读取，收款可能漏报"
                               "；语音提醒已关闭；总部同步：3 笔待上传"));
}

TEST(NetworkFailureText, EachFailureHasItsWords) {
    EXPECT_EQ(network_failure_text(NetworkFailure::no_connection), gbk("无法连接"));
    EXPECT_EQ(network_failure_text(NetworkFailure::tls), gbk("安全连接（TLS）失败"));
    EXPECT_EQ(network_failure_text(NetworkFailure::time_out), gbk("连接超时"));
    EXPECT_EQ(network_failure_text(NetworkFailure::no_answer), gbk("服务无应答"));
}

}  // namespace
}  // namespace lanhe
