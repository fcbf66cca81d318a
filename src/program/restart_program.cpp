#include "program/restart_program.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/profile_file.h"
#include "platform/replace_file.h"
#include "program/login_loop.h"
#include "program/program.h"
#include "program/settings_file.h"

namespace lanhe {
namespace {

const Text FILE_NAME_PLACEHOLDER = "<\xCE\xC4\xBC\xFE\xC3\xFB>";  // <文件名>
const Text COUNT_PLACEHOLDER = "\xC3\xEB\xCA\xFD";                // 秒数

// What the system adds to the name of a running executable whose file was replaced or removed.
const std::string DELETED_MARK = " (deleted)";

long long unit_milliseconds(int unit) {
    switch (unit) {
        case UNIT_SECONDS:
            return 1000;
        case UNIT_MINUTES:
            return 60000;
        case UNIT_HOURS:
            return 3600000;
        default:
            return 1;
    }
}

void replace_first(Text& text, const Text& part, const Text& with) {
    const auto at = text.find(part);
    if (at != Text::npos) text.replace(at, part.size(), with);
}

}  // namespace

void restart_program(Program& program) {
    if (!program.has_window()) return;
    // The flag goes first, so that a process that dies during the wait still leaves it.
    write_profile_string(SETTINGS_SECTION, RESTART_KEY, "1", program.settings_file());
    program.log().line("restart", "the session is lost: warning, then restart");
    // The receipts before it are heard first, and the warning itself, before the wait.
    program.announcements().news(RESTART_WARNING);
    if (!program.announcements().wait_heard(program.stop())) return;
    const RestartOptions& wait = program.timings().restart_wait;
    // A user who quits meanwhile is ending the process: it is not started again.
    if (!wait_pumping(program, wait.wait_count, wait.wait_unit)) return;
    program.log().line("restart", "relaunching after the lost session");
    // The process ends by the way out of main(), its workers joined; the new one waits for it
    // to let go of the lock.
    if (relaunch_via_batch(RESTART_PAUSE_COUNT, program.restart_folder(),
                           program.installed_programs(),
                           [&program] { program.end_after_relaunch(); }))
        return;
    program.log().line("restart",
                       "the relaunch could not begin: no program file to start (" +
                           text_from_file_name(executable_path()) +
                           ") or the restart script could not be written or started; signing in "
                           "anew in this process");
    // This process goes on: the next start is no restart.
    write_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, program.settings_file());
    if (program.is_quitting == 0) login_again(program);
}

bool wait_pumping(Program& program, long long count, int unit) {
    const auto wait = std::chrono::milliseconds(count * unit_milliseconds(unit));
    WindowLoop* loop = program.window_loop();
    if (!loop || !loop->on_window_thread()) return program.clock().sleep_for(wait, program.stop());
    // The window keeps answering while the wait runs; the program's clock ends it however
    // many events arrive meanwhile.
    const auto end = program.clock().steady_now() + wait;
    loop->run_until([&] { return program.clock().steady_now() >= end; });
    return !program.stop().stop_requested();
}

int restart_pause_count(int count) {
    return count >= 1 ? count : 2;
}

Text restart_batch_text(const Text& file_name, int count) {
    Text text = RESTART_TEMPLATE;
    replace_first(text, FILE_NAME_PLACEHOLDER, short_path_name(file_name));
    replace_first(text, COUNT_PLACEHOLDER, std::to_string(restart_pause_count(count)));
    return text;
}

std::string relaunch_target(const std::string& executable,
                            const std::vector<std::string>& installed) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> candidates{executable};
    if (executable.ends_with(DELETED_MARK))
        candidates.push_back(executable.substr(0, executable.size() - DELETED_MARK.size()));
    for (const std::string& candidate : candidates) {
        const fs::path name = file_path(candidate).filename();
        if (!name.empty() && fs::is_regular_file(name, error)) return candidate;
    }
    for (const std::string& path : installed)
        if (is_program_file(path)) return path;
    return {};
}

bool relaunch_program(const std::string& executable, int count, const std::string& script_folder,
                      const std::vector<std::string>& installed,
                      const std::function<void()>& end_process) {
    const std::string target = relaunch_target(executable, installed);
    if (target.empty()) return false;
    const std::filesystem::path program = file_path(target);
    const auto folder = program.parent_path();
    const auto script =
        (script_folder.empty() ? folder : file_path(script_folder)) / RESTART_SCRIPT;
    if (!replace_file(path_name(script), restart_script_text(target, count)).ok()) return false;
    if (!start_restart_script(path_name(script), path_name(folder))) return false;
    if (end_process) end_process();
    return true;
}

bool relaunch_via_batch(int count, const std::string& script_folder,
                        const std::vector<std::string>& installed,
                        const std::function<void()>& end_process) {
    return relaunch_program(executable_path(), count, script_folder, installed, end_process);
}

}  // namespace lanhe
