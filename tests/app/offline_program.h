#pragma once
// A program for tests that need its state but no service: every host refuses at once, and
// sz.ini and the voice's files live in a folder the test names.
#include <filesystem>
#include <memory>

#include "program.h"
#include "settings_file.h"
#include "text/encoding.h"

namespace lanhe::testing {

// `settings` may change the configuration further before the program is made.
inline std::unique_ptr<Program> offline_program(const std::filesystem::path& folder, Clock& clock,
                                                ProgramTimings timings = {},
                                                void (*settings)(Config&) = nullptr) {
    Config config;
    for (Text* host : {&config.hosts.web, &config.hosts.web_secondary, &config.hosts.login,
                       &config.hosts.qr, &config.hosts.push, &config.hosts.push_secondary,
                       &config.hosts.speech_token, &config.hosts.speech_synthesis,
                       &config.hosts.speech_free, &config.hosts.speech_translator})
        *host = "127.0.0.1:9";  // the discard port: nothing listens there
    config.speech.offline_voice = false;
    if (settings) settings(config);
    return std::make_unique<Program>(config, folder / SETTINGS_FILE, gbk(folder.string() + "/"),
                                     nullptr, timings, clock);
}

}  // namespace lanhe::testing
