// The profile-file reader with a hostile file (the settings file beside the executable), and
// writing one key into it.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "platform/profile_file.h"
#include "scratch_file.h"

namespace {

// A name that the file's syntax can hold as it is: no brackets, "=", comment start or line
// break, and no blanks at its ends (which reading trims).
bool plain_name(const lanhe::Text& name) {
    return !name.empty() && name.find_first_of("[]=;\r\n") == lanhe::Text::npos &&
           name.front() != ' ' && name.back() != ' ' && name.front() != '\t' && name.back() != '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const lanhe::fuzz::ScratchFile file("profile.ini");
    lanhe::fuzz::FuzzInput input(data, size);
    const lanhe::Text section = input.piece();
    const lanhe::Text key = input.piece();
    file.write(input.rest());

    lanhe::read_profile_string(section, key, " default ", file.path());
    // The program's own key, under its GBK section name "设置".
    lanhe::read_profile_string("\xC9\xE8\xD6\xC3", "\xD6\xD8\xC6\xF4", "0", file.path());
    if (lanhe::write_profile_string(section, key, "1", file.path()) && plain_name(section) &&
        plain_name(key) && lanhe::read_profile_string(section, key, "", file.path()) != "1")
        __builtin_trap();  // a key just written reads back
    return 0;
}
