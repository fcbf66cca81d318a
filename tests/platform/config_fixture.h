#pragma once
// What the table tests of one config.ini key share: a file of the given text in a fresh folder,
// loaded as the program loads it, and what the program said of it.
#include <fstream>
#include <sstream>
#include <string>

#include "platform/config.h"
#include "support/temp_config.h"

namespace lanhe::testing {

struct LoadedConfig {
    Config config;
    std::string errors;
};

inline LoadedConfig load_config_text(const std::string& content) {
    const TempConfigFile file;
    std::ofstream(file.path(), std::ios::binary) << content;
    std::ostringstream errors;
    Config config = load_config(file.path(), errors);
    return {std::move(config), errors.str()};
}

}  // namespace lanhe::testing
