#pragma once
// A config.ini in a fresh folder of its own, and what stands on disk of it; the folder goes
// with the object.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace lanhe::testing {

class TempConfigFile {
public:
    TempConfigFile() : folder_(made_folder()), path_((folder_ / "config.ini").string()) {}
    ~TempConfigFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& path() const { return path_; }

    void write(const std::string& content, mode_t mode = 0644) const {
        std::ofstream(path_, std::ios::binary) << content;
        ::chmod(path_.c_str(), mode);
    }
    std::string content() const {
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The permission bits; 0 when there is no file.
    mode_t mode() const {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

private:
    static std::filesystem::path made_folder() {
        char pattern[] = "/tmp/lanhe-config-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("cannot make a folder for the config file");
        return pattern;
    }

    std::filesystem::path folder_;
    std::string path_;
};

}  // namespace lanhe::testing
