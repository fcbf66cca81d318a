/*
 * Holds an extra CA file path and one set of transfer limits for the whole process. One mutex
 * guards both, and the getters return copies, so a caller's values stay as read when another
 * thread sets new ones.
 */
#include "http/http_settings.h"

#include <mutex>

namespace lanhe {
namespace {

constexpr TransferLimits INET_LIMITS{30'000, 60};

std::mutex settings_mutex;
std::string extra_ca_file;
TransferLimits current_inet_limits = INET_LIMITS;

}  // namespace

void set_ca_file(const std::string& path) {
    std::lock_guard lock(settings_mutex);
    extra_ca_file = path;
}

std::string ca_file() {
    std::lock_guard lock(settings_mutex);
    return extra_ca_file;
}

TransferLimits inet_limits() {
    std::lock_guard lock(settings_mutex);
    return current_inet_limits;
}

void set_inet_limits_for_tests(TransferLimits limits) {
    std::lock_guard lock(settings_mutex);
    current_inet_limits = limits;
}

void reset_inet_limits() { set_inet_limits_for_tests(INET_LIMITS); }

}  // namespace lanhe
