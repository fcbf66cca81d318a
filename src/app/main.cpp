// lanhe-monitor: the window, the tray icon and the threads of the receipt monitor.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "history_window.h"
#include "ledger/export_command.h"
#include "main_window.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/file_names.h"
#include "platform/process.h"
#include "platform/temp_folder.h"
#include "program.h"
#include "qt_window_view.h"
#include "quit_program.h"
#include "receipt_actions.h"
#include "settings_file.h"
#include "start_up.h"
#include "status_display.h"
#include "text/encoding.h"
#include "tray.h"

using namespace lanhe;

namespace {

// `lanhe-monitor --export FROM TO FILE`: the ledger's receipts as CSV, with no window, so that
// it runs without a display.
int export_from_command_line(int argc, char* argv[])
{
    const auto request = parse_export_arguments({argv + 2, argv + argc});
    if (!request.ok()) {
        std::cerr << gbk_to_utf8(request.error()) << "\n";
        return 2;
    }
    const std::string directory = std::filesystem::path(executable_path()).parent_path().string();
    const Config config = load_config(config_path(directory), std::cerr);
    SystemClock clock;
    const SystemZone zone;
    Ledger ledger({config.ledger.path, config.ledger.day_starts}, clock, zone);
    return run_export(request.value(), ledger, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc >= 2 && std::string_view(argv[1]) == "--export")
        return export_from_command_line(argc, argv);

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the close button only hides the window

    // The settings file and the restart script live beside the executable; the relaunch looks
    // for the program's file in the current directory.
    const QString program_directory = QCoreApplication::applicationDirPath();
    QDir::setCurrent(program_directory);
    const std::string directory = program_directory.toStdString();
    const Config config = load_config(config_path(directory), std::cerr);

    MainWindow window;
    window.media_player().set_output(make_sdl_audio_output());
    SystemClock clock;
    Program program(config, text_from_file_name(directory + "/") + SETTINGS_FILE, temp_folder(),
                    window.media_player().output(), timings_from_environment(), clock);

    Tray tray(window, [&program] { quit_program(program); });
    QtWindowView view(window, tray);
    program.window = &view;
    show_status_changes(program.status, view);
    log_status_changes(program.status, std::cerr);
    HistoryWindow history(program.ledger, [&program](const Text& amount) {
        replay_receipt(program, amount);
    });
    connect_receipt_actions(program, window, tray, history);
    QObject::connect(&window, &MainWindow::created, &tray,
                     [&program, &tray] { handle_created(program, tray); });
    quit_on_termination_signals([&tray] { tray.handle_menu_quit(); });

    window.show();
    const int exit_code = QApplication::exec();

    // The login and monitor threads are never joined and may still be inside the session or
    // calling on the window: the process ends here without tearing down what they use.
    program.release_globals();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}
