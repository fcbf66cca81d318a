#include "platform/file_names.h"

namespace lanhe {

// A Linux name is the bytes it is, whatever their encoding.
std::filesystem::path file_path(const std::string& name) {
    return name;
}

std::string path_name(const std::filesystem::path& path) {
    return path.native();
}

}  // namespace lanhe
