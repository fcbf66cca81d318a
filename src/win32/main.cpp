// lanhe-monitor.exe: the window, the tray icon and the threads of the receipt monitor on
// Windows. A console program: what a second start or a bad configuration has to say goes to
// standard error as on Linux, and Ctrl-C in the console runs the quit sequence.
#include <windows.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/file_names.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/profile_file.h"
#include "platform/program_files.h"
#include "platform/replace_file.h"
#include "platform/single_instance_lock.h"
#include "platform/temp_folder.h"
#include "program/program.h"
#include "program/program_start.h"
#include "program/restart_program.h"
#include "program/resume_session.h"
#include "program/settings_file.h"
#include "program/start_up.h"
#include "text/encoding.h"
#include "voice/clip_cache.h"
#include "win32/main_window.h"
#include "win32/quit_requests.h"
#include "win32/tray.h"
#include "win32/win32_window_loop.h"
#include "win32/win32_window_view.h"

using namespace lanhe;

namespace {

// A line on standard error and in the log, where a start without a window is told.
void tell(const ProgramFiles& files, const std::string& text) {
    std::cerr << "lanhe-monitor: " << text << "\n";
    Log log;
    if (log.open(files.log_file)) log.line("start", utf8_to_gbk(text));
}

// The one running copy: true when this copy runs. A relaunch after a lost session waits for the
// copy it replaces to let go; any other start asks the running copy to show its window.
bool take_lock(SingleInstanceLock& lock, const ProgramFiles& files, const ProgramTimings& timings,
               int& exit_code) {
    if (lock.acquire()) return true;
    if (restart_pending(files) && lock.acquire(timings.relaunch_lock_wait)) return true;
    if (lock.ask_running_copy(timings.answer_wait)) {
        tell(files,
             "澜禾微信收款监控已在运行，已把它的窗口显示出来 / already running: its "
             "window is shown");
        exit_code = 0;
    } else {
        tell(files,
             "另一个正在运行的程序没有应答，这次启动结束 / another copy does not "
             "answer; this start ends");
        exit_code = 1;
    }
    return false;
}

// The log's first lines: what runs, from where, what was wrong with its configuration and with
// the program's folders.
void start_log(Log& log, const ProgramFiles& files, const std::vector<std::string>& problems,
               const std::string& folder_problems) {
    log.line("start", "lanhe-monitor " LANHE_VERSION ", " +
                          Text(files.installed ? "installed" : "run from its own folder") +
                          ", configuration " + text_from_file_name(files.config_file));
    for (const std::string& problem : problems) log.line("config", utf8_to_gbk(problem));
    std::istringstream folder_lines(folder_problems);
    for (std::string line; std::getline(folder_lines, line);)
        log.line("start", text_from_file_name(line));
}

// The tray's 关闭, once its icon is gone: the watch told, every worker stopped, the session
// signed out (the push login's part kept), the reply in hand kept, then the loop ends.
void quit_program(Program& program, WindowLoop& loop) {
    program.watch().program_ending();
    program.is_quitting = 1;
    program.stop().request_stop();
    program.log().line("connection", "signing out");
    keep_push_part(program);
    program.session().logout();
    program.reply_in_hand().wait_kept();
    loop.end(0);
}

ProgramParts parts_of(const ProgramFiles& files, const ProgramTimings& timings,
                      const std::shared_ptr<AudioOutput>& audio, WindowView& view, WindowLoop& loop,
                      bool voice_ticked) {
    return ProgramParts{
        .settings_file = files.settings_file,
        .temp_folder = voice_folder_text(files),
        .audio = audio,
        .timings = timings,
        .window = &view,
        .log_file = files.log_file,
        .clip_folder = clip_folder(text_from_file_name(files.clips_folder), RECEIPT_CLIP_VOICE),
        .restart_folder = files.restart_folder,
        .installed_programs = installed_program_paths(),
        .state_folder = files.state_folder,
        .window_loop = &loop,
        .voice_box_ticked = voice_ticked};
}

int run_monitor() {
    ProgramFiles files = files_of_this_program();
    std::ostringstream folder_problems;
    make_program_folders(files, folder_problems);
    std::cerr << folder_problems.str();
    remove_stale_temporaries_of(files);
    const ProgramTimings timings = timings_from_environment();
    auto lock = std::make_unique<SingleInstanceLock>(instance_name());
    if (int exit_code = 0; !take_lock(*lock, files, timings, exit_code)) return exit_code;

    std::vector<std::string> problems;
    const Config config = read_config(files, problems);
    auto audio = make_audio_output();
    audio->set_volume(config.audio.volume);
    audio->set_device(config.audio.device);

    MainWindow window;
    Win32WindowLoop loop;
    // The tray's 关闭, a close asked from outside and the console's Ctrl-C run the quit
    // sequence of the program made below, once; none can come before the message loop runs.
    std::unique_ptr<Program> program;
    bool quitting = false;
    Tray tray(window, [&program, &loop, &quitting] {
        if (std::exchange(quitting, true)) return;
        quit_program(*program, loop);
    });
    QuitRequests quit_requests([&tray] { tray.choose(TrayCommand::quit); });
    Win32WindowView view(window, tray);
    SystemClock clock;
    program = std::make_unique<Program>(
        config, parts_of(files, timings, audio, view, loop, window.voice_ticked()), clock);
    start_log(program->log(), files, problems, folder_problems.str());

    // The window thread may still run messages while the program is being taken down.
    window.set_voice_handler([&program](bool ticked) {
        if (program) program->voice_box().set(ticked);
    });
    window.set_created_handler([&program, &tray] {
        tray.show();
        start_up(*program);
    });
    if (!lock->listen([&window, &tray, &program] {
            window.post([&tray, &program] {
                if (program) program->log().line("start", "another start asked for the window");
                tray.choose(TrayCommand::show);
            });
        }))
        program->log().line("start", "cannot listen for later starts");
    window.show();
    const int exit_code = loop.run();

    program->close();
    program->log().line("end", "exit code " + std::to_string(exit_code));
    // The workers are joined before the window and the tray they show on go; later starts are
    // no longer answered once they are gone.
    program.reset();
    lock.reset();
    return exit_code;
}

}  // namespace

int main() {
    return run_monitor();
}
