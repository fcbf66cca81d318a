/*
 * Keeps one report of how the watch stands and words it for display. Each report method edits a
 * copy of the current report through update(), so the fields it leaves alone, such as the speech
 * trouble or the head office counts, survive a change of state. change() then compares the copy
 * with the current report and, only if they differ, stores it and hands it with its text to the
 * observers. One lock covers the whole path.
 */
#include "monitor/watch_status.h"

#include <string>

#include "text/encoding.h"

namespace lanhe {
namespace {

// The service refuses web sign-in for some accounts for good: scanning again is refused again.
const char* const LOGIN_REFUSED_ADVICE =
    "微信不允许这个帐号在网页上登录时，再扫码也会被拒绝：请换一个微信号登录来接收收款通知，"
    "或改用微信自己的电脑版客户端。也可扫描新的二维码再试一次。";

Text since_text(const WatchReport& report, const LocalZone& zone) {
    return gbk("（自 ") + local_clock_text(report.since, zone) + gbk(" 起）");
}

// The text brings its own leading separator and is empty without trouble, so the caller can append
// it unconditionally.
Text speech_text(SpeechTrouble trouble) {
    switch (trouble) {
        case SpeechTrouble::credentials:
            return gbk("；语音服务拒绝（密钥无效），改用本机语音");
        case SpeechTrouble::quota:
            return gbk("；语音服务拒绝（额度用完），改用本机语音");
        case SpeechTrouble::unavailable:
            return gbk("；语音服务出错，改用本机语音");
        case SpeechTrouble::none:
            break;
    }
    return {};
}

Text chain_text(const WatchReport& report) {
    Text text;
    // Both parts can appear together; a count of zero leaves its part out.
    if (report.chain_waiting > 0)
        text += gbk("；总部同步：") + std::to_string(report.chain_waiting) + gbk(" 笔待上传");
    if (report.chain_conflicts > 0)
        text += gbk("；总部同步：") + std::to_string(report.chain_conflicts) +
                gbk(" 笔金额与总部记录不符");
    return text;
}

Text state_text(const WatchReport& report, const LocalZone& zone) {
    switch (report.state) {
        case WatchState::fetching_code:
            return gbk("正在获取登录二维码…");
        case WatchState::no_network: {
            // Rounded up to whole seconds, so that a short wait does not read as 0: 1500 ms gives
            // 2499 / 1000 = 2, and 1000 ms stays 1.
            const auto seconds = (report.retry_in.count() + 999) / 1000;
            return gbk("网络不通（") + network_failure_text(report.failure) + gbk("），") +
                   std::to_string(seconds) + gbk(" 秒后重试");
        }
        case WatchState::waiting_for_scan:
            return report.detail.empty() ? gbk("请用手机微信扫描二维码登录") : report.detail;
        case WatchState::scanned:
            return gbk("已扫描，请在手机上确认登录");
        case WatchState::signing_in:
            return gbk("正在登录…");
        case WatchState::login_refused:
            return gbk("登录被拒绝：") + report.detail + gbk("　") + gbk(LOGIN_REFUSED_ADVICE);
        case WatchState::watching:
            return (report.detail.empty() ? Text() : report.detail + gbk("，")) +
                   gbk("正在监控收款") + since_text(report, zone);
        case WatchState::out_of_reach:
            return gbk("网络中断，收款未在监控，正在重试") + since_text(report, zone);
        case WatchState::session_lost:
            return gbk("微信掉线，收款未在监控，正在重启…");
        case WatchState::relaunch_failed:
            return gbk("微信掉线，程序无法重启，收款未在监控：请扫描新的二维码登录");
    }
    return {};
}

}  // namespace

Text network_failure_text(NetworkFailure failure) {
    switch (failure) {
        case NetworkFailure::no_connection:
            return gbk("无法连接");
        case NetworkFailure::tls:
            return gbk("安全连接（TLS）失败");
        case NetworkFailure::time_out:
            return gbk("连接超时");
        case NetworkFailure::no_answer:
        // Without a known cause the wording is that of no_answer, so the status line has no empty
        // brackets.
        case NetworkFailure::none:
            break;
    }
    return gbk("服务无应答");
}

Text watch_status_text(const WatchReport& report, const LocalZone& zone) {
    const Text unreadable =
        report.replies_unreadable ? gbk("；微信的回复无法读取，收款可能漏报") : Text();
    // A muted program must not read like one that speaks every receipt.
    const Text voice = report.voice_off ? gbk("；语音提醒已关闭") : Text();
    return state_text(report, zone) + unreadable + voice + speech_text(report.speech) +
           chain_text(report);
}

WatchStatus::WatchStatus(Clock& clock, const LocalZone& zone) : clock_(clock), zone_(zone) {
    // The first state is dated here: reporting that same state later is no change of state, so
    // change() would not date it.
    current_.since = clock_.system_now();
}

// Changes what the report says under the lock, and tells the observers when it changed.
template <class Edit>
void WatchStatus::update(Edit edit) {
    std::lock_guard hold(lock_);
    WatchReport next = current_;
    edit(next);
    change(std::move(next));
}

void WatchStatus::report(WatchState state, const Text& detail) {
    update([&](WatchReport& report) {
        report.state = state;
        // Other states drop a detail passed to them, as their text does not show it and it would
        // make otherwise equal reports differ.
        report.detail = state == WatchState::login_refused || state == WatchState::watching ||
                                state == WatchState::waiting_for_scan
                            ? detail
                            : Text();
        // What an earlier no_network report left behind goes, or it would still count in the
        // comparison of reports.
        report.failure = NetworkFailure::none;
        report.retry_in = {};
    });
}

void WatchStatus::report_no_network(NetworkFailure failure, std::chrono::milliseconds retry_in) {
    update([&](WatchReport& report) {
        report.state = WatchState::no_network;
        report.detail.clear();
        report.failure = failure;
        report.retry_in = retry_in;
    });
}

void WatchStatus::report_speech(SpeechTrouble trouble) {
    update([&](WatchReport& report) { report.speech = trouble; });
}

void WatchStatus::report_voice_off(bool off) {
    update([&](WatchReport& report) { report.voice_off = off; });
}

void WatchStatus::report_chain(std::int64_t waiting, int conflicts) {
    update([&](WatchReport& report) {
        report.chain_waiting = waiting;
        report.chain_conflicts = conflicts;
    });
}

void WatchStatus::report_unreadable_replies(bool unreadable) {
    update([&](WatchReport& report) { report.replies_unreadable = unreadable; });
}

// Expects lock_ to be held, as update() does.
void WatchStatus::change(WatchReport next) {
    // Only another state gets a new date; a new retry time within no_network keeps the old one but
    // is still told.
    if (next.state != current_.state) next.since = clock_.system_now();
    if (next == current_) return;
    current_ = std::move(next);
    const Text shown = watch_status_text(current_, zone_);
    // Observers run with lock_ held, and it is not recursive: one that calls current(), text() or
    // unsubscribe() from here would block itself, so it has to use the arguments.
    for (const auto& [id, observer] : observers_) observer(current_, shown);
}

WatchReport WatchStatus::current() const {
    std::lock_guard hold(lock_);
    return current_;
}

Text WatchStatus::text() const {
    std::lock_guard hold(lock_);
    return watch_status_text(current_, zone_);
}

int WatchStatus::subscribe(Observer observer) {
    std::lock_guard hold(lock_);
    const int id = next_id_++;
    // Told and added under one lock, so that no change falls between the two and the observer
    // misses none.
    observer(current_, watch_status_text(current_, zone_));
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void WatchStatus::unsubscribe(int id) {
    // Waits for a round of notifications running on another thread; once this returns, the
    // observer is not called again.
    std::lock_guard hold(lock_);
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace lanhe
