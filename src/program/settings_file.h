#pragma once
// sz.ini, the program's one settings file, and the restart flag and the voice box state it
// holds.
#include "text/types.h"

namespace lanhe {

// The settings file's name; it lives beside the executable (Program::settings_file).
inline const Text SETTINGS_FILE = "sz.ini";

// Section "设置", key "重启" (GBK): "1" while a restart after a lost session is pending.
inline const Text SETTINGS_SECTION = "\xC9\xE8\xD6\xC3";
inline const Text RESTART_KEY = "\xD6\xD8\xC6\xF4";

// Same section, key "语音提醒" (GBK): the voice box's state, "1" ticked or "0" unticked, kept
// from one run to the next; absent (or anything else) reads as ticked.
inline const Text VOICE_REMINDER_KEY = "\xD3\xEF\xD2\xF4\xCC\xE1\xD0\xD1";

}  // namespace lanhe
