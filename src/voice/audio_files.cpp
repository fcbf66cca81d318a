#include "voice/audio_files.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_names.h"
#include "platform/random.h"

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
    const fs::path target = path_of(name);
    fs::path part = target;
    part += "." + random_text(8) + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!out.flush()) {
            out.close();
            std::remove(part.c_str());
            return false;
        }
    }
    std::error_code error;
    fs::rename(part, target, error);
    if (!error)
        return true;
    fs::remove(part, error);
    return false;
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
