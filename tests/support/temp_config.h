#pragma once
// A config.ini in a fresh folder of its own, and what stands on disk of it; the folder goes
// with the object.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_folder.h"

namespace lanhe::testing {

// Whether files have permission bits to check: on Windows a file takes the access rights of
// its folder instead, and the C runtime's modes say only whether it is read-only.
#ifdef _WIN32
inline constexpr bool FILES_HAVE_MODES = false;
#else
inline constexpr bool FILES_HAVE_MODES = true;
#endif

class TempConfigFile {
public:
    TempConfigFile() : folder_(made_folder()), path_((folder_ / "config.ini").string()) {}
    ~TempConfigFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& path() const { return path_; }

    void write(const std::string& content, unsigned mode = 0644) const {
        std::ofstream(path_, std::ios::binary) << content;
        if (FILES_HAVE_MODES) ::chmod(path_.c_str(), static_cast<mode_t>(mode));
    }
    std::string content() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The permission bits; 0 when there is no file.
    unsigned mode() const {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

private:
    static std::filesystem::path made_folder() { return test::made_scratch_folder("lanhe-config"); }

    std::filesystem::path folder_;
    std::string path_;
};

}  // namespace lanhe::testing
