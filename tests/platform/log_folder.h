#pragma once
// What the log's tests share: a fresh folder for the log of each test, and the lines of a file
// the log wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace lanhe::test {

inline std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogFolder : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder = made_scratch_folder("lanhe-log");
    std::filesystem::path path = folder / "lanhe-monitor.log";
};

}  // namespace lanhe::test
