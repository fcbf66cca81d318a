/*
 * Draws random text from one engine per process, seeded at first use. random_from takes the mutex
 * for each whole text, so threads can share the engine.
 */
#include "random_text.h"

#include <mutex>
#include <random>

namespace sandbox {

namespace {
std::mutex generator_mutex;
std::mt19937_64& generator() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}
}  // namespace

std::string random_from(const std::string& alphabet, int count) {
    std::lock_guard lock(generator_mutex);
    // Both bounds are inclusive, hence the minus 1; the alphabet must not be empty.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (int i = 0; i < count; ++i) text += alphabet[pick(generator())];
    return text;
}

std::string random_digits(int count) {
    // Without this, a count of 0 would still give one digit.
    if (count < 1) return {};
    return random_from("123456789", 1) + random_from("0123456789", count - 1);
}

std::string random_hex(int count, bool upper) {
    return random_from(upper ? "0123456789ABCDEF" : "0123456789abcdef", count);
}

std::string random_alnum(int count) {
    return random_from("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", count);
}

}  // namespace sandbox
