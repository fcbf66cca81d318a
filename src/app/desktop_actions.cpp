/*
 * Connects the window's voice box and the tray's menu entries to the settings, the account and the
 * autostart entry, and supplies the trial announcement for the settings dialog. The connections
 * keep references to the program, the dialog and the tray's action, so these have to outlive the
 * signals that use them.
 */
#include "desktop_actions.h"

#include <QAction>
#include <QMenu>

#include "gbk_text.h"
#include "main_window.h"
#include "monitor/receipt_rows.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "program/program.h"
#include "program/resume_session.h"
#include "tray.h"
#include "voice_box_setting.h"
#include "window_size_setting.h"

namespace lanhe {
namespace {

// "微信收款到账一十二点五元，欢迎再次光临！"
const char* const SAMPLE_AMOUNT = "12.5";

}  // namespace

AutostartPlace autostart_place() {
    return {autostart_entry_path(), executable_path()};
}

// The returned function holds `program` by reference and builds a new Voice at each call, so every
// trial uses the settings passed to it at that moment.
SettingsDialog::Trial trial_voice(Program& program) {
    return [&program](const SpeechSettings& speech) {
        Voice voice{program.config().hosts,
                    speech,
                    program.http(),
                    program.voice().temp_folder,
                    program.voice().audio,
                    {},
                    {},
                    &program.clock()};
        voice.clip_folder = program.voice().clip_folder;
        return announce(voice, receipt_announcement(SAMPLE_AMOUNT), 0);
    };
}

void start_in_tray_if_asked(const Program& program, MainWindow& window) {
    if (program.config().window.start_minimised) window.close();
}

void connect_desktop_actions(Program& program, MainWindow& window, Tray& tray,
                             SettingsDialog& settings, AutostartPlace autostart) {
    keep_voice_box_setting(window.voice_check_box(), program.settings_file());
    // The receipts' pipeline holds the box's state; the window tells it of every change.
    tell_voice_box(window.voice_check_box(), program.voice_box());
    show_voice_box_in_status(window.voice_check_box(), program.status());
    keep_window_size(window, program.settings_file());
    QObject::connect(&tray.settings_action(), &QAction::triggered, &settings,
                     [&settings] { settings.open_settings(); });
    QObject::connect(&tray.forget_action(), &QAction::triggered, &tray,
                     [&program] { forget_account(program); });

    // The tick shows what the entry says, read back after every change and whenever the
    // menu opens: the desktop's own settings may have changed it meanwhile.
    QAction& action = tray.autostart_action();
    // The entry's path is copied because this closure lives on in the connections after the
    // function has returned.
    const auto read_back = [&action, entry = autostart.entry] {
        action.setChecked(autostart_enabled(entry));
    };
    read_back();
    QObject::connect(&tray.menu(), &QMenu::aboutToShow, &action, read_back);
    // Listens to `triggered`, not `toggled`: setChecked in read_back emits the latter, which would
    // run this handler again without a click.
    QObject::connect(&action, &QAction::triggered, &action, [autostart, read_back](bool ticked) {
        if (ticked)
            enable_autostart(autostart.entry, autostart.executable);
        else
            disable_autostart(autostart.entry);
        // The click has already flipped the tick; if the entry could not be written or removed,
        // this puts the tick back.
        read_back();
    });
}

}  // namespace lanhe
