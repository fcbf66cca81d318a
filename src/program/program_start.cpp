/*
 * Finds the files of this run, reads the configuration and clears what file replacements left.
 * files_of_this_program comes first: the other functions work from the ProgramFiles it returns,
 * and its config_named decides whether read_config reports a missing file.
 */
#include "program/program_start.h"

#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/profile_file.h"
#include "platform/replace_file.h"
#include "platform/temp_folder.h"
#include "program/settings_file.h"

namespace lanhe {

ProgramFiles files_of_this_program() {
    const std::string folder = std::filesystem::path(executable_path()).parent_path().string();
    ProgramFiles files =
        program_files(folder, !folder_is_writable(folder), user_folders_from_environment(),
                      file_name_from_text(temp_folder()));
    // A current folder that cannot be read does not throw: current_path then gives an empty path,
    // which is passed on.
    std::error_code error;
    if (const auto named = named_config_file(std::filesystem::current_path(error).string())) {
        files.config_file = *named;
        files.config_named = true;
    }
    return files;
}

Config read_config(const ProgramFiles& files, std::vector<std::string>& problems) {
    std::ostringstream errors;
    std::error_code error;
    if (files.config_named && !std::filesystem::exists(files.config_file, error))
        errors << files.config_file
               << ": LANHE_CONFIG names a file that does not exist; the defaults stand\n";
    const Config config = load_config(files.config_file, errors);
    // One entry per line: two lines of errors make two entries in problems, and empty errors make
    // none.
    std::istringstream lines(errors.str());
    for (std::string line; std::getline(lines, line);) {
        std::cerr << line << "\n";
        problems.push_back(line);
    }
    return config;
}

void remove_stale_temporaries_of(const ProgramFiles& files) {
    namespace fs = std::filesystem;
    remove_stale_temporaries(files.voice_folder, {".mp3"});
    remove_stale_temporaries(fs::path(files.settings_file).parent_path().string(), {"sz.ini"});
    const fs::path config = files.config_file;
    remove_stale_temporaries(config.parent_path().string(), {config.filename().string()});
}

Text voice_folder_text(const ProgramFiles& files) {
    const Text folder = text_from_file_name(files.voice_folder);
    // A name that changes on the way to Text and back compares unequal, and temp_folder() is used
    // instead.
    return file_name_from_text(folder) == files.voice_folder ? folder : temp_folder();
}

bool restart_pending(const ProgramFiles& files) {
    // Only exactly "1" counts; the empty value restart_program writes when no relaunch began does
    // not.
    return read_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, files.settings_file) == "1";
}

}  // namespace lanhe
