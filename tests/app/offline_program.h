#pragma once
// A program for tests that need its state but no service: every host refuses at once, and
// sz.ini and the voice's files live in a folder the test names.
#include <filesystem>
#include <functional>
#include <memory>

#include "program/program.h"
#include "program/settings_file.h"
#include "text/encoding.h"

namespace lanhe::testing {

// `settings` may change the configuration further before the program is made; `parts` gives
// it a window and stand-ins of its threads.
inline std::unique_ptr<Program> offline_program(const std::filesystem::path& folder, Clock& clock,
                                                ProgramTimings timings = {},
                                                const std::function<void(Config&)>& settings = {},
                                                ProgramParts parts = {}) {
    Config config;
    for (Text* host : {&config.hosts.web, &config.hosts.web_secondary, &config.hosts.login,
                       &config.hosts.qr, &config.hosts.push, &config.hosts.push_secondary,
                       &config.hosts.speech_token, &config.hosts.speech_synthesis,
                       &config.hosts.speech_free, &config.hosts.speech_translator})
        *host = "127.0.0.1:9";  // the discard port: nothing listens there
    config.speech.offline_voice = false;
    if (settings) settings(config);
    parts.settings_file = folder / SETTINGS_FILE;
    parts.temp_folder = gbk(folder.string() + "/");
    parts.timings = timings;
    return std::make_unique<Program>(config, std::move(parts), clock);
}

}  // namespace lanhe::testing
