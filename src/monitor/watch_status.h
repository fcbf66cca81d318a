#pragma once
// Whether the shop's receipts are being watched, as one state at a time: what the login, the
// monitor and the voice last reported. The window's status line, the tray icon, the log and the
// reminders all follow it by subscribing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "http/network_failure.h"
#include "ledger/business_day.h"
#include "platform/clock.h"
#include "text/types.h"
#include "voice/speech_trouble.h"

namespace lanhe {

enum class WatchState {
    fetching_code,     // a QR code is being fetched
    no_network,        // the QR code or the login poll got no answer; retrying
    waiting_for_scan,  // a QR code is shown
    scanned,           // scanned; the phone has yet to confirm
    signing_in,        // confirmed; the tickets and the session are being fetched
    login_refused,     // the service refused the login; a fresh QR code is shown
    watching,          // signed in, and the service answers: receipts are heard
    out_of_reach,      // signed in, but the service has not answered for a while
    session_lost,      // the session is gone; the program restarts
    relaunch_failed,   // the session is gone and no relaunch could begin: a fresh QR code
};

struct WatchReport {
    WatchState state = WatchState::fetching_code;
    // no_network: what failed, and when the next try is.
    NetworkFailure failure = NetworkFailure::none;
    std::chrono::milliseconds retry_in{0};
    // login_refused: the service's own message, or what was wrong with its reply; watching:
    // how the watch began, when it continued the session of an earlier run; waiting_for_scan:
    // that the phone was asked to confirm as well.
    Text detail;
    // When the state began (a change of its details keeps it).
    std::chrono::system_clock::time_point since{};
    // Apart from the state: what the speech service last said, and whether the shop has
    // switched the spoken announcements off (the voice box unticked).
    SpeechTrouble speech = SpeechTrouble::none;
    bool voice_off = false;
    // A till of a chain: rows the head office has yet to get, once they have waited long
    // (0 before), and receipts it holds with another amount.
    std::int64_t chain_waiting = 0;
    int chain_conflicts = 0;
    // Apart from the state: the service's sync replies cannot be read, several in a row.
    bool replies_unreadable = false;

    // Whether a receipt that comes now is heard.
    bool watching() const { return state == WatchState::watching && !replies_unreadable; }
    bool operator==(const WatchReport&) const = default;
};

// "无法连接", "安全连接（TLS）失败", "连接超时", "服务无应答".
Text network_failure_text(NetworkFailure failure);
// The status line's text of a report, in the window's words; "since" is local time.
Text watch_status_text(const WatchReport& report, const LocalZone& zone);

class WatchStatus {
public:
    // Told of every change, with the report and its text, on the thread that reported it, in
    // the order of the changes. An observer must not report or subscribe itself.
    using Observer = std::function<void(const WatchReport& report, const Text& text)>;

    // The clock dates the states, `zone` places them in local time; both outlive the status.
    WatchStatus(Clock& clock, const LocalZone& zone);
    WatchStatus(const WatchStatus&) = delete;
    WatchStatus& operator=(const WatchStatus&) = delete;

    // A new state with its details (`detail` for login_refused, watching and
    // waiting_for_scan). Reporting the state
    // that holds already, with the same details, changes nothing and tells nobody.
    void report(WatchState state, const Text& detail = {});
    void report_no_network(NetworkFailure failure, std::chrono::milliseconds retry_in);
    void report_speech(SpeechTrouble trouble);
    void report_voice_off(bool off);
    void report_chain(std::int64_t waiting, int conflicts);
    void report_unreadable_replies(bool unreadable);

    WatchReport current() const;
    Text text() const;

    // Adds an observer, told at once of the state that holds; returns its number.
    int subscribe(Observer observer);
    void unsubscribe(int id);

private:
    template <class Edit>
    void update(Edit edit);
    void change(WatchReport next);

    Clock& clock_;
    const LocalZone& zone_;
    // Held while a change is made and told, so that observers see the changes in order.
    mutable std::mutex lock_;
    WatchReport current_;
    std::vector<std::pair<int, Observer>> observers_;
    int next_id_ = 1;
};

}  // namespace lanhe
