/*
 * Puts the program together inside the test process and lets a test drive it and read it. The
 * constructor builds the clock, window, tray, view, program and history window and shows the
 * window; sign_in then takes the QR code through to the first sync check, which message tests need
 * before they push anything. Waiting goes through pump_until, which runs Qt events on the calling
 * thread so that the window keeps working. Results come from the window's controls and from the
 * sandbox's request log, where a sequence number noted before an action marks what came after it.
 */
#include "e2e/program_under_test.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/convert_image.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/qt_window_view.h"
#include "app/receipt_actions.h"
#include "app/tray.h"
#include "app/voice_box_setting.h"
#include "app/window_created.h"
#include "http/http_settings.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "program/program.h"
#include "program/restart_program.h"
#include "program/settings_file.h"
#include "session/wx_session.h"
#include "support/qt_application.h"
#include "text/encoding.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;

// Turns each well-formed percent escape into one byte and copies the rest as it stands:
// "%E4%B8%89" becomes the three UTF-8 bytes of "三". A plus sign stays a plus sign.
std::string url_decoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "a%4" the percent sign is at 1 and 1 + 2 < 3
        // fails, so it is copied as it is. The casts matter because isxdigit is undefined for a
        // negative char.
        const bool escape = text[i] == '%' && i + 2 < text.size() &&
                            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(text[i + 2]));
        if (escape) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Splits at the ampersands before decoding, so an escaped "%26" inside a value does not cut it
// short. The equals sign is part of the prefix, so asking for "tex" does not match "text=". The
// first match wins; a missing name gives an empty string.
std::string query_value(const std::string& query, const std::string& name) {
    std::istringstream pairs(query);
    for (std::string pair; std::getline(pairs, pair, '&');)
        if (pair.rfind(name + "=", 0) == 0) return url_decoded(pair.substr(name.size() + 1));
    return {};
}

// One audio output for the whole test process, as the program has one.
std::shared_ptr<AudioOutput> audio_output() {
    static auto audio = make_sdl_audio_output();
    return audio;
}

}  // namespace

// The condition is tested before the clock, so one that already holds returns true whatever the
// limit. It runs on the calling thread between rounds of events, so a slow condition can overrun
// the limit.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    qt_application();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; without this pause the loop would
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

std::vector<std::string> announcements(SandboxControl& control, long since) {
    std::vector<std::string> texts;
    for (const LoggedRequest& request : control.requests(since))
        if (is_sentence_request(request)) texts.push_back(query_value(request.query, "tex"));
    return texts;
}

long last_seq(SandboxControl& control) {
    const std::vector<LoggedRequest> log = control.requests();
    return log.empty() ? 0 : log.back().seq;
}

// Looks for a sync and then a later sync check in log order. With check 7, sync 8, check 9,
// request 7 is passed over because no sync has been seen, and 9 ends the wait.
bool settled(SandboxControl& control, long since) {
    const bool done = pump_until([&] {
        long sync = 0;
        for (const LoggedRequest& request : control.requests(since)) {
            if (request.path.ends_with("/webwxsync"))
                sync = request.seq;
            else if (sync && request.path.ends_with("/synccheck"))
                return true;
        }
        return false;
    });
    pump_for(std::chrono::milliseconds(50));  // the window takes its queued changes
    return done;
}

bool deliver(SandboxControl& control, const std::vector<nlohmann::json>& messages) {
    // Taken before the push: a quick program could otherwise sync before the mark was read, and
    // settled would wait for a sync already past.
    const long since = last_seq(control);
    return !control.push({{"messages", nlohmann::json(messages)}}).empty() &&
           settled(control, since);
}

std::vector<std::string> receipts_spoken(SandboxControl& control, long since) {
    std::vector<std::string> spoken;
    for (const std::string& text : announcements(control, since))
        if (text.rfind("微信收款到账", 0) == 0) spoken.push_back(text);
    return spoken;
}

InProcessProgram::InProcessProgram(SandboxProcess& sandbox, const std::string& ledger_path,
                                   const std::string& state_folder)
    : sandbox_(sandbox),
      earlier_uuid_(sandbox.control().latest_uuid()),
      folder_(fs::current_path()) {
    qt_application();
    // sz.ini goes where the program runs: the test process's own folder, which stays its
    // current directory while the program's threads run. What an earlier program left goes.
    std::error_code ignored;
    // With an error code, a file that is not there does not throw.
    fs::remove(folder_ / SETTINGS_FILE, ignored);
    fs::remove(folder_ / RESTART_SCRIPT, ignored);
    std::ostringstream errors;
    Config config = load_config(sandbox.config_path(), errors);
    if (!ledger_path.empty()) config.ledger.path = ledger_path;
    ProgramTimings timings;
    timings.greeting_pause = std::chrono::milliseconds(0);
    timings.restart_wait = {.wait_count = 100, .wait_unit = UNIT_MILLISECONDS};
    // The slash is needed because the file name is appended to this text directly.
    const Text folder = gbk(folder_.string() + "/");
    // The order matters from here on: each object takes references or pointers to ones made before
    // it.
    clock_ = std::make_unique<SystemClock>();
    window_ = std::make_unique<MainWindow>();
    tray_ = std::make_unique<Tray>(*window_, [] {});
    view_ = std::make_unique<QtWindowView>(*window_, *tray_);
    program_ = std::make_unique<Program>(
        config,
        ProgramParts{.settings_file = folder + SETTINGS_FILE,
                     .temp_folder = folder,
                     .audio = audio_output(),
                     .timings = timings,
                     .window = view_.get(),
                     .state_folder = state_folder,
                     .to_jpeg =
                         [](const Bytes& picture) {
                             Bytes jpeg;
                             // A picture that cannot be converted gives empty bytes.
                             return convert_image(picture, IMAGE_JPEG, jpeg) ? jpeg : Bytes();
                         }},
        *clock_);
    tell_voice_box(window_->voice_check_box(), program_->voice_box());
    history_ = std::make_unique<HistoryWindow>(
        program_->ledger(),
        [program = program_.get()](const Text& amount) { replay_receipt(*program, amount); });
    connect_receipt_actions(*program_, *window_, *tray_, *history_);
    QObject::connect(
        window_.get(), &MainWindow::created,
        [program = program_.get(), tray = tray_.get()] { handle_created(*program, *tray); });
    window_->show();
}

// As the quit sequence and the end of main() would: the workers end and are joined, and the
// next program takes the ledger and its lock.
InProcessProgram::~InProcessProgram() {
    // Set before the logout, so that the session's end is taken as quitting and not as a lost
    // session to warn about.
    program_->is_quitting = 1;
    program_->stop().request_stop();
    program_->session().logout();
    // The history window uses the program's ledger and holds a raw pointer to the program, so it
    // goes first. The view, tray and window outlive the program, which points to the view.
    history_.reset();
    program_->close();
    program_.reset();
}

bool InProcessProgram::sign_in() {
    auto& control = sandbox_.control();
    if (!pump_until([&] {
            const std::string uuid = control.latest_uuid();
            return !uuid.empty() && uuid != earlier_uuid_;
        }))
        return false;
    if (!control.confirm("web")) return false;
    // The width of 730 is how the monitoring layout is recognised; a change to that width must be
    // made here too.
    return pump_until([&] { return window_->outer_size().width() == 730; }) &&
           control.wait_for_request("/synccheck");
}

QString InProcessProgram::caption() const {
    return window_->windowTitle();
}

int InProcessProgram::row_count() const {
    return window_->list().rowCount();
}

// Gives one entry per column even where the table has no item, so a test can compare whole rows.
std::vector<QString> InProcessProgram::row(int index) const {
    std::vector<QString> cells;
    for (int column = 0; column < window_->list().columnCount(); ++column) {
        const auto* item = window_->list().item(index, column);
        cells.push_back(item ? item->text() : QString());
    }
    return cells;
}

QString InProcessProgram::label() const {
    return window_->label().text();
}

QString InProcessProgram::ledger_summary() const {
    return window_->ledger_summary().text();
}

QString InProcessProgram::ledger_warning() const {
    // isVisibleTo asks whether the label would show if the window did, so the answer does not
    // depend on the window itself being on screen.
    return window_->ledger_warning().isVisibleTo(window_.get()) ? window_->ledger_warning().text()
                                                                : QString();
}

void InProcessProgram::set_voice_reminder(bool ticked) {
    window_->voice_check_box().setChecked(ticked);
}

}  // namespace lanhe::testing
