// lanhe-monitor: the window, the tray icon and the threads of the receipt monitor.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>

#include "chain/chain_report.h"
#include "chain/chain_schema.h"
#include "command_line.h"
#include "convert_image.h"
#include "counter_display.h"
#include "day_report_command.h"
#include "desktop_actions.h"
#include "desktop_notice.h"
#include "history_window.h"
#include "keyring_secrets.h"
#include "ledger/backup_command.h"
#include "ledger/export_command.h"
#include "main_window.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/file_names.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/profile_file.h"
#include "platform/program_files.h"
#include "platform/replace_file.h"
#include "platform/temp_folder.h"
#include "program/program.h"
#include "program/program_start.h"
#include "program/restart_program.h"
#include "program/settings_file.h"
#include "qt_translations.h"
#include "qt_window_loop.h"
#include "qt_window_view.h"
#include "quit_program.h"
#include "receipt_actions.h"
#include "settings_dialog.h"
#include "single_instance.h"
#include "status_display.h"
#include "text/encoding.h"
#include "tray.h"
#include "window_created.h"

using namespace lanhe;

namespace {

// `lanhe-monitor --export FROM TO FILE`: the ledger's receipts as CSV, with no window, so that
// it runs without a display.
int export_receipts(const std::vector<std::string>& arguments) {
    const auto request = parse_export_arguments(arguments);
    if (!request.ok()) {
        std::cerr << gbk_to_utf8(request.error()) << "\n";
        return BAD_USAGE_EXIT;
    }
    std::vector<std::string> problems;
    const Config config = read_config(files_of_this_program(), problems);
    std::error_code error;
    if (!std::filesystem::exists(config.ledger.path, error)) {
        std::cerr << "没有收款记录 (" << config.ledger.path << ")\n";
        return 0;
    }
    SystemClock clock;
    const SystemZone zone;
    Ledger ledger(
        {.path = config.ledger.path, .day_starts = config.ledger.day_starts, .read_only = true},
        clock, zone);
    return run_export(request.value(), ledger, std::cout, std::cerr);
}

// `lanhe-monitor --day-report [DAY] FILE`: the day's close as CSV and its chart as PNG, drawn
// on the offscreen platform, so that it runs without a display.
int report_day(int argc, char* argv[], const std::vector<std::string>& arguments) {
    const auto request = parse_day_report_arguments(arguments);
    if (!request.ok()) {
        std::cerr << gbk_to_utf8(request.error()) << "\n";
        return BAD_USAGE_EXIT;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::vector<std::string> problems;
    const Config config = read_config(files_of_this_program(), problems);
    SystemClock clock;
    const SystemZone zone;
    Ledger ledger({config.ledger.path, config.ledger.day_starts}, clock, zone);
    return run_day_report(request.value(), ledger, std::cout, std::cerr);
}

// `lanhe-monitor --chain-report FROM TO FILE`: the chain's figures from the head office's
// server, with no window.
int report_chain(const std::vector<std::string>& arguments) {
    const auto request = parse_chain_report_arguments(arguments);
    if (!request.ok()) {
        std::cerr << gbk_to_utf8(request.error()) << "\n";
        return BAD_USAGE_EXIT;
    }
    std::vector<std::string> problems;
    const Config config = read_config(files_of_this_program(), problems);
    const SystemZone zone;
    return run_chain_report(request.value(), config.chain,
                            {config.ledger.day_starts, zone, std::chrono::system_clock::now()},
                            std::cout, std::cerr);
}

// The head office's figures for the history window's "全部门店"; none for a till of no chain.
HistoryWindow::ChainFigures chain_figures(const Program& program) {
    if (!program.config().chain.configured()) return {};
    return [&program](Day from, Day to) {
        return read_chain_figures(
            program.config().chain, from, to,
            {program.config().ledger.day_starts, program.zone(), std::chrono::system_clock::now()});
    };
}

// `lanhe-monitor --backup FILE`: a copy of the ledger the configuration names, taken while the
// monitor may be writing it, without a window.
int backup_ledger(const std::vector<std::string>& arguments) {
    const auto file = parse_backup_arguments(arguments);
    if (!file.ok()) {
        std::cerr << gbk_to_utf8(file.error()) << "\n";
        return BAD_USAGE_EXIT;
    }
    std::vector<std::string> problems;
    const Config config = read_config(files_of_this_program(), problems);
    return run_backup(config.ledger.path, file.value(), std::cerr);
}

// The log's first lines: what runs, from where, what was wrong with its configuration and
// with the program's folders.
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

// A line on standard error and in the log: a relaunch runs detached, with its output going
// nowhere, and a second start has no window, so the log is where the shop finds what became
// of it.
void tell(const ProgramFiles& files, std::string_view category, const std::string& text) {
    std::cerr << "lanhe-monitor: " << text << "\n";
    Log log;
    if (log.open(files.log_file)) log.line(category, utf8_to_gbk(text));
}

void tell_about_relaunch(const ProgramFiles& files, const std::string& text) {
    tell(files, "restart", text);
}

// The window of the copy already running comes to the front; this start ends.
int hand_over_to_running_copy(SingleInstance& instance, const ProgramFiles& files,
                              std::chrono::milliseconds answer_wait) {
    const std::string held = "process " + std::to_string(instance.holder()) + " holds " +
                             instance.lock_file().toStdString();
    if (instance.ask_running_copy(answer_wait)) {
        tell(files, "start",
             "澜禾微信收款监控已在运行，已把它的窗口显示出来 / already running (" + held +
                 "): its window is shown");
        return 0;
    }
    tell(files, "start",
         "另一个正在运行的程序（" + held + "）没有应答，这次启动结束 / another copy (" + held +
             ") does not answer; this start ends");
    return 1;
}

// The lock of the one running copy. A lock file that cannot be read (garbled, emptied) and
// whose holder does not answer is taken over; one that cannot be made is told, and this copy
// runs without it: better two copies than none watching for receipts.
LockOutcome take_lock(SingleInstance& instance, const ProgramFiles& files,
                      std::chrono::milliseconds answer_wait) {
    LockOutcome lock = instance.acquire(std::chrono::milliseconds::zero());
    if (lock == LockOutcome::held && instance.holder() == 0 &&
        !instance.ask_running_copy(answer_wait) && instance.take_over_unreadable_lock()) {
        tell(files, "start",
             instance.lock_file().toStdString() +
                 " could not be read and no copy answered: the lock is taken over");
        lock = LockOutcome::taken;
    }
    if (lock == LockOutcome::cannot_create)
        tell(files, "start",
             instance.lock_file().toStdString() +
                 ": the lock of the one running copy cannot be "
                 "made, " +
                 instance.lock_problem().toStdString() +
                 "; this copy runs without it, so a second start is not kept from running");
    return lock;
}

std::string milliseconds_text(std::chrono::milliseconds wait) {
    return std::to_string(wait.count()) + " ms";
}

// The relaunch after a lost session may start before the process it replaces has ended: it
// waits for that process to let go of the lock.
bool wait_for_replaced_process(SingleInstance& instance, const ProgramFiles& files,
                               std::chrono::milliseconds wait) {
    tell_about_relaunch(files, "the relaunch after the lost session waits up to " +
                                   milliseconds_text(wait) + " for process " +
                                   std::to_string(instance.holder()) + " to let go of " +
                                   instance.lock_file().toStdString());
    return instance.acquire(wait) == LockOutcome::taken;
}

// The relaunch did not get the lock. A copy that answers was started meanwhile and watches:
// its window comes to the front and the next start is no relaunch. One that does not answer
// is the old process hanging on: nothing watches for receipts, and the log says so.
int relaunch_without_lock(SingleInstance& instance, const ProgramFiles& files,
                          const ProgramTimings& timings) {
    if (instance.ask_running_copy(timings.answer_wait)) {
        write_profile_string(SETTINGS_SECTION, RESTART_KEY, {}, files.settings_file);
        tell_about_relaunch(files,
                            "the relaunch after the lost session found another copy "
                            "running: its window is shown, and this start ends");
        return 0;
    }
    tell_about_relaunch(files,
                        "the relaunch after the lost session gives up: process " +
                            std::to_string(instance.holder()) + " still holds " +
                            instance.lock_file().toStdString() + " after " +
                            milliseconds_text(timings.relaunch_lock_wait) +
                            " and does not answer; nothing watches for receipts until that process "
                            "ends and lanhe-monitor is started again");
    return 1;
}

// The windows beside the main one: the history, the counter display and the settings. Made
// after the program and gone before it (the settings' trial worker is joined first).
struct SideWindows {
    SideWindows(Program& program, const ProgramFiles& files, MainWindow& window, Tray& tray)
        : history(
              program.ledger(), [&program](const Text& amount) { replay_receipt(program, amount); },
              chain_figures(program)),
          settings(files.config_file, trial_voice(program), window.media_player().output()) {
        connect_receipt_actions(program, window, tray, history);
        connect_counter_display(counter, window, tray, program.status());
        connect_desktop_actions(program, window, tray, settings, autostart_place());
    }
    HistoryWindow history;
    CounterDisplay counter;
    SettingsDialog settings;
};

// Later starts asking for the window, the status on the window and in the log, the start-up
// sequence once the window is on screen, the termination signals; then the window goes up.
void show_window(Program& program, SingleInstance& instance, MainWindow& window, Tray& tray,
                 QtWindowView& view) {
    if (!instance.listen([&tray, &program] {
            program.log().line("start", "another start asked for the window");
            tray.handle_menu_show();
        }))
        program.log().line("start", "cannot listen for later starts on " +
                                        text_from_file_name(instance.socket_name().toStdString()));
    show_status_changes(program.status(), view);
    log_status_changes(program.status(), program.log());
    QObject::connect(&window, &MainWindow::created, &tray, [&program, &tray, &window] {
        handle_created(program, tray);
        start_in_tray_if_asked(program, window);
    });
    quit_on_termination_signals([&tray] { tray.handle_menu_quit(); });
    window.show();
}

int run_monitor(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the close button only hides the window
                                                     // (or, without a tray, minimises it)
    install_qt_translations(application);

    ProgramFiles files = files_of_this_program();
    std::ostringstream folder_problems;
    make_program_folders(files, folder_problems);
    std::cerr << folder_problems.str();
    remove_stale_temporaries_of(files);
    SingleInstance instance(QString::fromStdString(files.instance_folder));
    const ProgramTimings timings = timings_from_environment();
    if (take_lock(instance, files, timings.answer_wait) == LockOutcome::held) {
        if (!restart_pending(files))
            return hand_over_to_running_copy(instance, files, timings.answer_wait);
        if (!wait_for_replaced_process(instance, files, timings.relaunch_lock_wait))
            return relaunch_without_lock(instance, files, timings);
    }

    // The relaunch after a restart looks for the program's file in the current directory.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    std::vector<std::string> problems;
    const Config config = read_config(files, problems);

    MainWindow window;
    window.media_player().set_output(make_sdl_audio_output());
    window.media_player().output()->set_volume(config.audio.volume);
    window.media_player().output()->set_device(config.audio.device);
    // The tray's 关闭 and the termination signals run the quit sequence of the program made
    // below; neither can come before the event loop runs.
    std::unique_ptr<Program> program;
    Tray tray(window, [&program] { quit_program(*program); });
    QtWindowView view(window, tray);
    NoticeClicks notice_clicks(QDBusConnection::sessionBus(), [&tray] { tray.handle_menu_show(); });
    KeyringSecrets keyring;
    QtWindowLoop window_loop;
    SystemClock clock;
    program = std::make_unique<Program>(
        config,
        ProgramParts{
            .settings_file = files.settings_file,
            .temp_folder = voice_folder_text(files),
            .audio = window.media_player().output(),
            .timings = timings,
            .window = &view,
            .log_file = files.log_file,
            .clip_folder = clip_folder(text_from_file_name(files.clips_folder), RECEIPT_CLIP_VOICE),
            .restart_folder = files.restart_folder,
            .installed_programs = installed_program_paths(),
            .state_folder = files.state_folder,
            .secrets = &keyring,
            .notify_signed_out = [&tray,
                                  &notice_clicks] { show_sign_in_notice(tray, notice_clicks); },
            .window_loop = &window_loop,
            .to_jpeg =
                [](const Bytes& picture) {
                    Bytes jpeg;
                    return convert_image(picture, IMAGE_JPEG, jpeg) ? jpeg : Bytes();
                },
            .voice_box_ticked = window.voice_check_box().isChecked()},
        clock);
    start_log(program->log(), files, problems, folder_problems.str());
    int exit_code = 0;
    {
        SideWindows side(*program, files, window, tray);
        show_window(*program, instance, window, tray, view);
        exit_code = QApplication::exec();
    }
    program->close();
    program->log().line("end", "exit code " + std::to_string(exit_code));
    // The workers are joined before the window and the tray they show on go.
    program.reset();
    return exit_code;
}

}  // namespace

int main(int argc, char* argv[]) {
    ignore_file_size_signal();
    const Command command = parse_command_line({argv + (argc > 0 ? 1 : 0), argv + argc});
    switch (command.action) {
        case CommandAction::help:
            std::cout << help_text();
            return 0;
        case CommandAction::version:
            std::cout << version_text();
            return 0;
        case CommandAction::export_receipts:
            return export_receipts(command.export_arguments);
        case CommandAction::day_report:
            return report_day(argc, argv, command.export_arguments);
        case CommandAction::backup_ledger:
            return backup_ledger(command.export_arguments);
        case CommandAction::chain_schema:
            std::cout << chain_schema_text();
            return 0;
        case CommandAction::chain_report:
            return report_chain(command.export_arguments);
        case CommandAction::bad_usage:
            std::cerr << command.error << "\n";
            return BAD_USAGE_EXIT;
        case CommandAction::run:
            break;
    }
    return run_monitor(argc, argv);
}
