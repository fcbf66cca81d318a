/*
 * Runs the window, tray and settings dialog against a program that works offline in a temporary
 * folder, and checks what the user's actions leave behind there. Tests click a box, resize the
 * window or trigger a menu entry, then read the settings file or the autostart entry back. A
 * restart is played by building a new set of widgets on the same program, which must take up what
 * the previous set stored. Changes that arrive through the event loop are waited for with
 * process_events_until, while clicks and triggers are checked at once.
 */
#include "desktop_actions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "main_window.h"
#include "monitor/watch_status.h"
#include "offline_program.h"
#include "platform/autostart.h"
#include "platform/profile_file.h"
#include "program/program.h"
#include "qt_window_view.h"
#include "program/settings_file.h"
#include "status_display.h"
#include "support/qt_application.h"
#include "tray.h"
#include "voice_box_setting.h"
#include "window_size_setting.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using testing::process_events_until;
using testing::qt_application;

std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DesktopActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_application();
        // An array and not a pointer to a literal, because mkdtemp writes the name it made over
        // the X's.
        char pattern[] = "/tmp/lanhe-desktop-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        settings_file_ = gbk((folder_ / "sz.ini").string());
        program_ = testing::offline_program(folder_, clock_);
    }
    // The members are destroyed after this, so program_ still exists while its folder is removed.
    void TearDown() override { fs::remove_all(folder_); }

    // One run of the program's window, as main() wires it.
    struct Run {
        MainWindow window;
        Tray tray{window, [] {}};
        // The path does not exist, so the dialog starts from the defaults.
        SettingsDialog settings{"/nonexistent/config.ini", {}};
    };
    // Builds the widgets and wires them to the test's one program_. Calling it again stands for a
    // restart: the widgets are new, the program and its files stay. When the result is assigned to
    // an existing run, the new one is built and wired before the old one is destroyed.
    std::unique_ptr<Run> start(const AutostartPlace& autostart) {
        auto run = std::make_unique<Run>();
        connect_desktop_actions(*program_, run->window, run->tray, run->settings, autostart);
        return run;
    }
    AutostartPlace autostart() const {
        return {(folder_ / "config" / "autostart" / "lanhe-monitor.desktop").string(),
                "/opt/澜禾/lanhe-monitor"};
    }

    fs::path folder_;
    Text settings_file_;
    SystemClock clock_;
    std::unique_ptr<Program> program_;
};

TEST_F(DesktopActionsTest, TheVoiceBoxKeepsItsStateAcrossStartsBesideTheRestartFlag) {
    // The restart flag is put beside the voice key so that the end of the test can see that the
    // later writes left it alone.
    ASSERT_TRUE(
        write_profile_string(SETTINGS_SECTION, RESTART_KEY, "1", program_->settings_file()));
    auto run = start(autostart());
    EXPECT_TRUE(run->window.voice_check_box().isChecked());  // ticked when nothing is kept
    run->window.voice_check_box().click();
    EXPECT_EQ(
        read_profile_string(SETTINGS_SECTION, VOICE_REMINDER_KEY, {}, program_->settings_file()),
        "0");

    EXPECT_FALSE(program_->voice_box().ticked());  // the receipts' pipeline is told at once

    run = start(autostart());  // the next start
    EXPECT_FALSE(run->window.voice_check_box().isChecked());
    EXPECT_FALSE(program_->voice_box().ticked());
    run->window.voice_check_box().click();
    EXPECT_EQ(
        read_profile_string(SETTINGS_SECTION, VOICE_REMINDER_KEY, {}, program_->settings_file()),
        "1");
    EXPECT_TRUE(program_->voice_box().ticked());
    run = start(autostart());
    EXPECT_TRUE(run->window.voice_check_box().isChecked());
    EXPECT_EQ(read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, program_->settings_file()),
              "1");
}

// An unticked voice box is told in the status line and the tray icon's tip, at once and at
// every change.
TEST_F(DesktopActionsTest, AnUntickedVoiceBoxIsToldInTheStatusAndTheTrayTip) {
    // Written before start(), which takes the kept state over into the box.
    ASSERT_TRUE(
        write_profile_string(SETTINGS_SECTION, VOICE_REMINDER_KEY, "0", program_->settings_file()));
    auto run = start(autostart());
    QtWindowView view(run->window, run->tray);
    // Hooked up before the report, so that the change to watching reaches the view.
    show_status_changes(program_->status(), view);
    program_->status().report(WatchState::watching);
    const QString muted = QStringLiteral("；语音提醒已关闭");
    EXPECT_TRUE(run->window.status_line().toolTip().contains(muted));
    EXPECT_TRUE(run->tray.icon().toolTip().contains(muted));
    EXPECT_TRUE(run->tray.watching());
    // No further status report is made from here on: the click by itself must rewrite both tips.
    run->window.voice_check_box().click();
    EXPECT_FALSE(run->window.status_line().toolTip().contains(muted));
    EXPECT_FALSE(run->tray.icon().toolTip().contains(muted));
    run->window.voice_check_box().click();
    EXPECT_TRUE(run->tray.icon().toolTip().contains(muted));
}

// The size the shop gives the signed-in window is kept in sz.ini and taken at the next sign-in.
TEST_F(DesktopActionsTest, TheWindowsSizeIsKeptForTheNextSignIn) {
    auto run = start(autostart());
    run->window.show();
    run->window.set_outer_width(MainWindow::MONITORING_WIDTH);
    ASSERT_TRUE(process_events_until([&] { return run->window.outer_size().width() == 730; }));
    // The outer size includes the frame and resize() takes the size without it, so the same
    // difference is added to each. A width of 730 becomes 770, and the kept text starts with
    // "770x".
    const QSize chosen = run->window.outer_size() + QSize(40, 100);
    run->window.resize(run->window.size() + QSize(40, 100));
    const Text kept = std::to_string(chosen.width()) + "x" + std::to_string(chosen.height());
    EXPECT_TRUE(process_events_until([&] {
        return read_profile_string(SETTINGS_SECTION, gbk(WINDOW_SIZE_KEY), {},
                                   program_->settings_file()) == kept;
    }));

    run = start(autostart());  // the next start
    run->window.show();
    // Asks for the usual width again, but the kept size must win over 730.
    run->window.set_outer_width(MainWindow::MONITORING_WIDTH);
    EXPECT_TRUE(process_events_until([&] { return run->window.outer_size() == chosen; }));
}

// "启动时最小化到托盘": once on screen, the window goes into the tray (or, without one, is
// minimised); without the setting it stays.
TEST_F(DesktopActionsTest, TheWindowStartsInTheTrayWhenAsked) {
    for (const bool tray : {true, false}) {
        auto run = start(autostart());
        // Fixes the answer to whether there is a tray, so both cases can run on one desktop.
        run->window.set_tray_check([tray] { return tray; });
        run->window.show();
        ASSERT_TRUE(process_events_until([&] { return run->window.isVisible(); }));
        start_in_tray_if_asked(*program_, run->window);
        EXPECT_TRUE(run->window.isVisible());  // not asked
        // A second program on the same folder, with this setting switched on; the window is the
        // one already on screen.
        auto asked = testing::offline_program(
            folder_, clock_, {}, [](Config& config) { config.window.start_minimised = true; });
        start_in_tray_if_asked(*asked, run->window);
        // With a tray the window is hidden and not minimised; without one it is minimised, which
        // Qt still counts as visible.
        EXPECT_EQ(run->window.isVisible(), !tray);
        EXPECT_EQ(run->window.isMinimized(), !tray);
        if (run->window.no_tray_notice()) run->window.no_tray_notice()->close();
    }
}

TEST_F(DesktopActionsTest, AnythingButZeroInTheFileReadsAsTicked) {
    for (const char* stored : {"1", "", "01", "yes"}) {
        ASSERT_TRUE(write_profile_string(SETTINGS_SECTION, VOICE_REMINDER_KEY, stored,
                                         program_->settings_file()));
        QCheckBox box;
        // Starts unticked, so the tick has to come from the stored value. An empty value counts as
        // ticked too.
        box.setChecked(false);
        keep_voice_box_setting(box, program_->settings_file());
        EXPECT_TRUE(box.isChecked()) << stored;
    }
}

TEST_F(DesktopActionsTest, AutostartIsWrittenAndRemovedFromTheMenuAndReadBack) {
    const AutostartPlace place = autostart();
    auto run = start(place);
    // Belongs to this run's tray, so it must not be used once run is replaced; the last check
    // fetches the action anew.
    QAction& action = run->tray.autostart_action();
    EXPECT_FALSE(action.isChecked());

    action.trigger();
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(autostart_enabled(place.entry));
    // The line breaks on both sides make this a match of the whole line, quotes around the path
    // included.
    EXPECT_NE(content_of(place.entry).find("\nExec=\"/opt/澜禾/lanhe-monitor\"\n"),
              std::string::npos);

    action.trigger();
    EXPECT_FALSE(action.isChecked());
    EXPECT_FALSE(fs::exists(place.entry));

    // Switched on elsewhere (the desktop's own settings): the menu shows it when it opens.
    ASSERT_TRUE(enable_autostart(place.entry, place.executable));
    // Emitted by hand, as the state is read back on this signal and the menu need not appear.
    emit run->tray.menu().aboutToShow();
    EXPECT_TRUE(action.isChecked());
    run = start(place);  // and so does the next start
    EXPECT_TRUE(run->tray.autostart_action().isChecked());
}

TEST_F(DesktopActionsTest, AnEntryThatCannotBeWrittenStaysUnticked) {
    // The unnamed stream is closed at the end of the statement and leaves a plain file called
    // config, under which no autostart folder can be made.
    std::ofstream(folder_ / "config") << "a file where the folder should be";
    const AutostartPlace place = autostart();
    auto run = start(place);
    // Triggering flips the tick first, so the failed write has to take it back.
    run->tray.autostart_action().trigger();
    EXPECT_FALSE(run->tray.autostart_action().isChecked());
}

TEST_F(DesktopActionsTest, SettingsOpensTheDialog) {
    auto run = start(autostart());
    run->tray.settings_action().trigger();
    EXPECT_TRUE(run->settings.isVisible());
    EXPECT_EQ(run->settings.remind_minutes().value(), 3);  // no file: the defaults
}

// With every host refusing and no sound to play through, the trial reports that nothing spoke.
TEST_F(DesktopActionsTest, TheTrialVoiceSaysWhenNothingSpoke) {
    SpeechSettings speech;
    speech.offline_voice = true;
    EXPECT_EQ(trial_voice(*program_)(speech), Spoken::none);
}

// On a desktop without a tray the menu is reached by a right click in the window.
TEST_F(DesktopActionsTest, ARightClickInTheWindowOpensTheMenu) {
    auto run = start(autostart());
    run->window.show();
    ASSERT_TRUE(process_events_until([&] { return run->window.isVisible(); }));
    // The event carries the point twice, in the picture box's own coordinates and in the screen's.
    // It goes to the box and not to the window, so the menu must open from a click on a child as
    // well.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(100, 100),
                            run->window.picture_box().mapToGlobal(QPoint(100, 100)));
    QCoreApplication::sendEvent(&run->window.picture_box(), &click);
    ASSERT_TRUE(process_events_until([&] { return run->tray.menu().isVisible(); }));
    run->tray.menu().hide();
}

}  // namespace
}  // namespace lanhe
