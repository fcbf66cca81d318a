// lanhe-monitor: the window, the tray icon and the threads of the receipt monitor.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "http/http_settings.h"
#include "main_window.h"
#include "platform/audio_output.h"
#include "platform/config.h"
#include "program_state.h"
#include "qt_window_view.h"
#include "quit_program.h"
#include "start_up.h"
#include "tray.h"
#include "voice/speech_cache.h"
#include "voice/voice_setup.h"

using namespace lanhe;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the close button only hides the window

    // The settings file and the restart script live beside the executable.
    const QString program_directory = QCoreApplication::applicationDirPath();
    QDir::setCurrent(program_directory);
    const Config config = load_config(config_path(program_directory.toStdString()), std::cerr);
    set_ca_file(config.network.ca_file);

    MainWindow window;
    window.media_player().set_output(make_sdl_audio_output());
    setup_voice(config.hosts, config.speech, window.media_player().output());

    globals.timings = timings_from_environment();
    globals.timings.sync_lost_after = std::chrono::seconds(config.network.lost_after_s);
    globals.session = std::make_unique<WxSession>(
        config.hosts, [](const Text& phrase) { speak_text(phrase); });
    std::atexit(release_globals);

    Tray tray(window, quit_program);
    QtWindowView view(window, tray);
    globals.window = &view;
    QObject::connect(&window, &MainWindow::created, &tray, [&tray] { handle_created(tray); });
    quit_on_termination_signals([&tray] { tray.handle_menu_quit(); });

    window.show();
    const int exit_code = QApplication::exec();

    // The login and monitor threads are never joined and may still be inside the session or
    // calling on the window: the process ends here without tearing down what they use.
    release_globals();
    std::fflush(nullptr);
    std::_Exit(exit_code);
}
