#include "voice/audio_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/file_names.h"
#include "platform/replace_file.h"

namespace lanhe {

namespace fs = std::filesystem;

namespace {

fs::path path_of(const Text& name)
{
    return fs::path(file_name_from_text(name));
}

}  // namespace

bool file_exists(const Text& name)
{
    std::error_code error;
    return !name.empty() && fs::is_regular_file(path_of(name), error);
}

bool folder_exists(const Text& name)
{
    std::error_code error;
    return !name.empty() && fs::is_directory(path_of(name), error);
}

bool write_whole_file(const Text& name, const Bytes& data)
{
    const std::string_view content(reinterpret_cast<const char*>(data.data()), data.size());
    return replace_file(file_name_from_text(name), content);
}

Bytes read_whole_file(const Text& name)
{
    std::ifstream in(path_of(name), std::ios::binary);
    if (!in)
        return {};
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool copy_whole_file(const Text& from, const Text& to)
{
    std::error_code error;
    fs::copy_file(path_of(from), path_of(to), fs::copy_options::overwrite_existing, error);
    return !error;
}

}  // namespace lanhe
