// The settings rewrite with a hostile config.ini: whatever update_config_file says it saved,
// the reader must read back. Input: a choice byte (which key), the value, a NUL, then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz_input.h"
#include "platform/config.h"
#include "platform/config_update.h"
#include "scratch_file.h"
#include "text/encoding.h"

namespace {

// Keys whose value the reader keeps as written, whatever it is.
struct Target {
    const char* section;
    const char* key;
    lanhe::Text lanhe::SpeechSettings::*field;
};
constexpr Target TARGETS[] = {
    {"speech", "client_id", &lanhe::SpeechSettings::client_id},
    {"Speech", "CLIENT_SECRET", &lanhe::SpeechSettings::client_secret},
    {"speech", "translator_appid", &lanhe::SpeechSettings::translator_appid},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const lanhe::fuzz::ScratchFile file("config.ini");
    lanhe::fuzz::FuzzInput input(data, size);
    const Target& target = TARGETS[input.choice() % std::size(TARGETS)];
    const std::string value = input.piece();
    file.write(input.rest());
    const auto update =
        lanhe::update_config_file(file.path(), {{target.section, target.key, value}});
    if (!update.ok()) return 0;
    std::ostringstream errors;
    const lanhe::Config config = lanhe::load_config(file.path(), errors);
    // Saved, and read back as something else: the rewrite told the user a falsehood.
    if (config.speech.*target.field != lanhe::utf8_to_gbk(value)) std::abort();
    return 0;
}
