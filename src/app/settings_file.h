#pragma once
// sz.ini, the program's one settings file, and the restart flag it holds.
#include "text/types.h"

namespace lanhe {

// The settings file's name; it lives beside the executable (Program::settings_file).
inline const Text SETTINGS_FILE = "sz.ini";

// Section "设置", key "重启" (GBK): "1" while a restart after a lost session is pending.
inline const Text SETTINGS_SECTION = "\xC9\xE8\xD6\xC3";
inline const Text RESTART_KEY = "\xD6\xD8\xC6\xF4";

}  // namespace lanhe
