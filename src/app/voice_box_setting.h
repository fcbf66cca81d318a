#pragma once
// The voice box (选择框1) keeps its state across runs in sz.ini, so that a shop that turned
// the announcements off does not hear them again after every start.
#include <filesystem>

#include "text/types.h"

class QCheckBox;

namespace lanhe {

// Ticks or unticks `box` as sz.ini says (ticked unless it says "0"), then writes every change
// the user makes back to `settings_file`. On the window thread.
void keep_voice_box_setting(QCheckBox& box, const std::filesystem::path& settings_file);

}  // namespace lanhe
