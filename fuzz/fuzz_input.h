#pragma once
// Cutting one fuzzer input into the pieces a target hands to the routine it tries: a choice
// byte, then texts separated by a NUL byte, so that seed files stay readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanhe::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The first byte (0 when none is left), taken off the input.
    std::uint8_t choice() {
        if (rest_.empty()) return 0;
        const auto byte = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return byte;
    }

    // Up to the next NUL byte (which is taken off too), or all that is left.
    std::string piece() {
        const std::size_t end = rest_.find('\0');
        std::string text(rest_.substr(0, end));
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return text;
    }

    bool empty() const { return rest_.empty(); }

    std::string rest() {
        std::string text(rest_);
        rest_ = {};
        return text;
    }

private:
    std::string_view rest_;
};

}  // namespace lanhe::fuzz
