#pragma once
// What a start of the program does before the window: its files found, its configuration read,
// what a killed run left behind cleared. The same for every window system.
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/program_files.h"
#include "text/types.h"

namespace lanhe {

// The program's files, with its configuration file chosen: LANHE_CONFIG (relative to the
// folder the program was started from) when set.
ProgramFiles files_of_this_program();

// The configuration, each problem on standard error and added to `problems`. A file that
// LANHE_CONFIG names and that does not exist is a problem too: the defaults would otherwise
// stand for the settings the user meant without a word.
Config read_config(const ProgramFiles& files, std::vector<std::string>& problems);

// What the file replacements of a run that was killed left behind.
void remove_stale_temporaries_of(const ProgramFiles& files);

// The voice keeps its files' names as texts: a folder whose name has no GBK form (emoji,
// Korean) gives way to the temporary folder, so that the files made can be found again.
Text voice_folder_text(const ProgramFiles& files);

// The restart flag: this start is the relaunch after a lost session.
bool restart_pending(const ProgramFiles& files);

}  // namespace lanhe
