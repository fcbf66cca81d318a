#pragma once
// The whole program against the sandbox, for end-to-end tests: in this test process (its
// window read and worked through the controls' names), or as the real executable.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "support/program_process.h"
#include "support/sandbox_process.h"

class QWidget;

namespace lanhe {
class Clock;
class Program;
class HistoryWindow;
class MainWindow;
class Tray;
class QtWindowView;
}  // namespace lanhe

namespace lanhe::testing {

// Runs the window thread's events until `done` holds or the time is up; whether it held.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the window thread's events for that long.
void pump_for(std::chrono::milliseconds time);

// The texts (UTF-8) that reached the sandbox's synthesis service, the voice of the
// announcements, in the order they came; `since` a log sequence number.
std::vector<std::string> announcements(SandboxControl& control, long since = 0);

// The sequence number of the latest request in the sandbox's log; 0 while it is empty.
long last_seq(SandboxControl& control);

// Waits until a sync after `since` (a log sequence number) has been handled, the program back
// at a sync check, then lets the window take its queued changes; whether the sync was handled.
bool settled(SandboxControl& control, long since);

// Pushes the messages in one sync and waits until the program has handled them.
bool deliver(SandboxControl& control, const std::vector<nlohmann::json>& messages);

// Of announcements(control, since), those of receipts.
std::vector<std::string> receipts_spoken(SandboxControl& control, long since = 0);

// The program's window, tray and start-up, as its main() puts them together, run in this
// process against the sandbox, in the current directory (a folder of the test process's own,
// given by the test environment). Its workers are ended as the quit sequence ends them and
// joined when it goes. Its receipt ledger is `ledger_path`, or the program's default
// (in the test process's own data folder) when that is empty.
class InProcessProgram {
public:
    // `state_folder`: where the session is kept for the next start; empty: none is kept.
    explicit InProcessProgram(SandboxProcess& sandbox, const std::string& ledger_path = {},
                              const std::string& state_folder = {});
    ~InProcessProgram();

    // Scans and confirms the QR code in the sandbox and waits for the monitoring layout.
    bool sign_in();

    MainWindow& window() { return *window_; }
    Program& state() { return *program_; }
    Tray& tray() { return *tray_; }
    HistoryWindow& history() { return *history_; }
    const std::filesystem::path& folder() const { return folder_; }

    QString caption() const;
    int row_count() const;
    std::vector<QString> row(int index) const;
    QString label() const;
    QString ledger_summary() const;
    // Empty while the warning is hidden.
    QString ledger_warning() const;
    void set_voice_reminder(bool ticked);

private:
    SandboxProcess& sandbox_;
    std::string earlier_uuid_;  // a QR code an earlier program showed
    std::filesystem::path folder_;
    // In the order they are made; the program goes before the window it shows on.
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<QtWindowView> view_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<HistoryWindow> history_;
};

// A test of the program in this process, signed in at a sandbox of the test's own. Whatever a
// test does, the program speaks the protocol as the service needs it.
class SignedInProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sandbox.ready());
        program = std::make_unique<InProcessProgram>(sandbox);
        ASSERT_TRUE(program->sign_in());
    }

    void TearDown() override { EXPECT_EQ(control().violation_count(), 0); }

    SandboxControl& control() { return sandbox.control(); }

    SandboxProcess sandbox{{.hold_ms = 3000, .demo = false, .extra_arguments = {}}};
    std::unique_ptr<InProcessProgram> program;
};

}  // namespace lanhe::testing
