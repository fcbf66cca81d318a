#pragma once
// The voice box (选择框1) keeps its state across runs in sz.ini, so that a shop that turned
// the announcements off does not hear them again after every start.
#include <filesystem>

#include "text/types.h"

class QCheckBox;

namespace lanhe {

class VoiceBox;
class WatchStatus;

// Tells `voice_box` (what the receipts' pipeline reads) the state of `box`, now and at every
// change. On the window thread.
void tell_voice_box(QCheckBox& box, VoiceBox& voice_box);

// Ticks or unticks `box` as sz.ini says (ticked unless it says "0"), then writes every change
// the user makes back to `settings_file`. On the window thread.
void keep_voice_box_setting(QCheckBox& box, const std::filesystem::path& settings_file);

// Tells `status` whether `box` is unticked, now and at every change, so that the status line
// and the tray's tip say "语音提醒已关闭" while it is.
void show_voice_box_in_status(QCheckBox& box, WatchStatus& status);

}  // namespace lanhe
