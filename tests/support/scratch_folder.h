#pragma once
// A fresh folder for a test's files, named `prefix`-XXXXXX in the system's temporary folder,
// made the same way on Linux and on Windows (which has no mkdtemp).
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace lanhe::test {

inline std::filesystem::path made_scratch_folder(const std::string& prefix) {
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::uniform_int_distribution<int> letter(0, sizeof LETTERS - 2);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i) name += LETTERS[letter(seed)];
        std::error_code error;
        if (std::filesystem::create_directory(base / name, error)) return base / name;
    }
    throw std::runtime_error("cannot make a folder for " + prefix);
}

}  // namespace lanhe::test
