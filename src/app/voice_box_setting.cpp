/*
 * Ties one check box to the settings file, the voice switch and the status line, each through its
 * own connection to the toggled signal.
 */
#include "voice_box_setting.h"

#include <QCheckBox>
#include <iostream>

#include "monitor/voice_box.h"
#include "monitor/watch_status.h"
#include "platform/profile_file.h"
#include "program/settings_file.h"

namespace lanhe {

void keep_voice_box_setting(QCheckBox& box, const std::filesystem::path& settings_file) {
    const Text stored =
        read_profile_string(SETTINGS_SECTION, VOICE_REMINDER_KEY, {}, settings_file);
    // Done before the connection below, so restoring the state does not write it back. Without a
    // stored value the text is empty, which is not "0", and the box is ticked.
    box.setChecked(stored != "0");
    QObject::connect(&box, &QCheckBox::toggled, &box, [settings_file](bool ticked) {
        if (!write_profile_string(SETTINGS_SECTION, VOICE_REMINDER_KEY, ticked ? "1" : "0",
                                  settings_file))
            std::cerr << settings_file.string() << ": cannot keep the voice box's state\n";
    });
}

void tell_voice_box(QCheckBox& box, VoiceBox& voice_box) {
    // The signal tells only of changes, so the present state is handed over first.
    voice_box.set(box.isChecked());
    QObject::connect(&box, &QCheckBox::toggled, &box,
                     [&voice_box](bool ticked) { voice_box.set(ticked); });
}

void show_voice_box_in_status(QCheckBox& box, WatchStatus& status) {
    status.report_voice_off(!box.isChecked());
    QObject::connect(&box, &QCheckBox::toggled, &box,
                     [&status](bool ticked) { status.report_voice_off(!ticked); });
}

}  // namespace lanhe
