#pragma once
// The restart after a lost session: the restart flag, the spoken warning, a pause, and a
// small script beside the executable that starts the program anew once this process has
// ended; the new process greets with the restart announcement and shows a fresh QR code.
#include <functional>
#include <string>
#include <vector>

#include "text/types.h"

namespace lanhe {

class Program;

// "微信掉线啦~~，5 秒后将为您重启监控系统，请注意扫描！"
inline const Text RESTART_WARNING =
    "\xCE\xA2\xD0\xC5\xB5\xF4\xCF\xDF\xC0\xB2~~\xA3\xAC"
    "5 \xC3\xEB\xBA\xF3\xBD\xAB\xCE\xAA"
    "\xC4\xFA\xD6\xD8\xC6\xF4\xBC\xE0\xBF\xD8\xCF\xB5\xCD\xB3\xA3\xAC\xC7\xEB\xD7\xA2\xD2\xE2"
    "\xC9\xA8\xC3\xE8\xA3\xA1";

// The text of the restart batch file Restart.bat, before "<文件名>" (the executable's short
// name) and "秒数" (the pause count) are put in; four lines joined by CR LF. The shell script
// written on this system takes the same steps: pause, start the program, delete itself.
inline const Text RESTART_TEMPLATE =
    "@echo off \r\n@ping 127.0.0.1 -n \xC3\xEB\xCA\xFD >nul\r\nstart \"\" "
    "\"<\xCE\xC4\xBC\xFE\xC3\xFB>\"\r\ndel Restart.bat";

// The script this build writes beside the executable, or in the runtime folder once installed:
// Restart.sh here, Restart.bat on Windows.
extern const std::string RESTART_SCRIPT;

// The pause count the restart passes to its script.
inline constexpr int RESTART_PAUSE_COUNT = 1;

// Units of wait_pumping.
inline constexpr int UNIT_MILLISECONDS = 0;
inline constexpr int UNIT_SECONDS = 1;
inline constexpr int UNIT_MINUTES = 2;
inline constexpr int UNIT_HOURS = 3;

// The wait between the warning and the relaunch: 7 seconds.
struct RestartOptions {
    long long wait_count = 7;
    int wait_unit = UNIT_SECONDS;
};

// Leaves "1" under "设置"/"重启" in sz.ini, speaks the warning, waits (the program's restart
// wait), and relaunches through the script, the tray icon taken away and the process ended
// through the end of main() (Program::end_after_relaunch). When no program file can be started, the
// same process signs in anew instead: the flag is cleared, the status line says that the restart
// failed over a fresh QR code, and the login thread starts again (the reminders go on until signed
// in). Returns then, and when the user quit during the wait.
void restart_program(Program& program);

// Waits `count` units; on the window thread the window's events are processed meanwhile,
// on any other thread it waits on the program's clock. An unknown unit counts as
// milliseconds. False when the user quit during the wait.
bool wait_pumping(Program& program, long long count, int unit);

// The count a restart script pauses for: `count` when it is 1 or more, else 2.
int restart_pause_count(int count);

// The short (8.3) form of a file name (GBK); the name itself where the file system has no
// short names (here) or the file none.
Text short_path_name(const Text& name);

// RESTART_TEMPLATE with the short form of `file_name` and the pause count put in.
Text restart_batch_text(const Text& file_name, int count);

// The script of this build for the program file `program_path` (file-system name). Here a
// shell script of the same four steps: a pause of `count` seconds (restart_pause_count), the
// program started again by its full path, quoted so that no character of it can change the
// command, in a session of its own, and the script deleting itself. On Windows the batch file
// itself: restart_batch_text of the program's short path.
std::string restart_script_text(const std::string& program_path, int count);

// Starts the script `script` detached, `folder` its current directory: by /bin/sh here, by
// `cmd /c` on Windows. True when it was started.
bool start_restart_script(const std::string& script, const std::string& folder);

// Whether `path` is a file this user may start: an executable file here, a file on Windows.
bool is_program_file(const std::string& path);

// The program file a relaunch starts, the running executable being `executable` as the system
// names it (/proc/self/exe): that file when a file of its name is in the current directory. An
// upgrade renames the new version over the running file, and the system then names it with
// " (deleted)" added: the file now of the name without it is started. When neither is there, the
// first of `installed` that is an executable file; empty when there is none.
std::string relaunch_target(const std::string& executable,
                            const std::vector<std::string>& installed = {});

// Writes the restart script for the relaunch target of `executable` into `script_folder` (beside
// the program when empty; replacing a stale one), starts it detached with the program's
// directory as its current directory and runs `end_process`, which ends this process with exit
// code 0 (the script's pause gives it the time); true then. False, having started nothing, when
// there is no program file to start or the script could not be written or started.
[[nodiscard]] bool relaunch_program(const std::string& executable, int count,
                                    const std::string& script_folder = {},
                                    const std::vector<std::string>& installed = {},
                                    const std::function<void()>& end_process = {});

// relaunch_program for the running executable.
[[nodiscard]] bool relaunch_via_batch(int count = 0, const std::string& script_folder = {},
                                      const std::vector<std::string>& installed = {},
                                      const std::function<void()>& end_process = {});

// Where an installed copy of the program lives: the install prefix's bin folder this build
// was made for, and the package's /usr/bin; none on Windows, where the running file is the
// installed one.
std::vector<std::string> installed_program_paths();

}  // namespace lanhe
