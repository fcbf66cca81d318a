// The configuration reader with a hostile config.ini.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/config.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file serves every input of the process; write() truncates it, so no tail of a longer
    // earlier input reaches load_config.
    static const lanhe::fuzz::ScratchFile file("config.ini");
    file.write(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream errors;
    lanhe::load_config(file.path(), errors);
    return 0;
}
