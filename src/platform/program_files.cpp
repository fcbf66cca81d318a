/*
 * Works out the name of each file and folder for the two ways of running, from its own folder or
 * installed. It only fills in a ProgramFiles; making the folders is left to make_program_folders,
 * which may still change the choice.
 */
#include "platform/program_files.h"

#include "platform/program_folders.h"

namespace lanhe {

ProgramFiles program_files(const std::string& executable_folder, bool installed,
                           const UserFolders& folders, const std::string& temp_folder) {
    // The state and lock folders are the same for both ways of running, so they are settled before
    // the branch.
    const std::string state = in_folder(folders.state, PROGRAM_FOLDER);
    const LockFolders lock = lock_folders(folders, state, temp_folder);
    const std::string end = folder_end();
    // `temp_folder` is taken as it is because it already ends with the separator, while the clips
    // folder needs `end` added.
    if (!installed)
        return {.installed = false,
                .config_file = in_folder(executable_folder, "config.ini"),
                .settings_file = in_folder(executable_folder, "sz.ini"),
                .restart_folder = executable_folder,
                .voice_folder = temp_folder,
                .clips_folder = in_folder(executable_folder, "segments") + end,
                .log_file = in_folder(executable_folder, "lanhe-monitor.log"),
                .instance_folder = lock.instance,
                .state_folder = state,
                .short_folder = lock.short_folder};
    // Installed, nothing is put beside the executable: the restart script goes to the instance
    // folder instead.
    const std::string config = in_folder(folders.config, PROGRAM_FOLDER);
    const std::string cache = in_folder(folders.cache, PROGRAM_FOLDER);
    return {.installed = true,
            .config_file = in_folder(config, "config.ini"),
            .settings_file = in_folder(config, "sz.ini"),
            .restart_folder = lock.instance,
            .voice_folder = cache + end,
            .clips_folder = in_folder(cache, "segments") + end,
            .log_file = in_folder(state, "lanhe-monitor.log"),
            .instance_folder = lock.instance,
            .state_folder = state,
            .short_folder = lock.short_folder};
}

}  // namespace lanhe
