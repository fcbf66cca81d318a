#pragma once
// What the program's benchmarks share: the sandbox and the real lanhe-monitor as processes of
// their own (started as the end-to-end tests start them), and the figures read from the
// sandbox's request log and from /proc. Each benchmark runs once (the figures are those of one run,
// not of a timing loop).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_count.h"
#include "support/program_process.h"
#include "support/sandbox_process.h"
#include "support/wait_until.h"

namespace lanhe::bench {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::LoggedRequest;
using testing::ProgramProcess;
using testing::SandboxControl;
using testing::SandboxOptions;
using testing::SandboxProcess;

inline std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return test::wait_until(done, limit);
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline long last_seq(SandboxControl& control) {
    const std::vector<LoggedRequest> log = control.requests();
    return log.empty() ? 0 : log.back().seq;
}

// The sandbox in a state folder of its own.
class Sandbox : public SandboxProcess {
public:
    explicit Sandbox(int hold_ms = 25000)
        : SandboxProcess(SandboxOptions{.hold_ms = hold_ms, .demo = false, .extra_arguments = {}}) {
        if (!ready()) throw std::runtime_error("the sandbox did not start");
    }
};

// A folder of the benchmark's own, gone with it: the program's receipt ledger lives there,
// and its runtime and state folders, so that the lock of the one running copy is this
// benchmark's alone (benchmarks run side by side in the suite, and beside other programs).
class LedgerFolder {
public:
    LedgerFolder() {
        std::string pattern = (fs::temp_directory_path() / "lanhe-bench-ledger-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no folder for the ledger");
        path_ = pattern;
        fs::create_directory(path_ / "runtime");
        fs::permissions(path_ / "runtime", fs::perms::owner_all);
    }
    ~LedgerFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::vector<std::string> settings() const {
        return {"XDG_DATA_HOME=" + path_.string(),
                "XDG_RUNTIME_DIR=" + (path_ / "runtime").string(),
                "XDG_STATE_HOME=" + (path_ / "state").string(),
                "XDG_CONFIG_HOME=" + (path_ / "config").string(),
                "XDG_CACHE_HOME=" + (path_ / "cache").string()};
    }

private:
    fs::path path_;
};

inline std::vector<std::string> with_display(std::vector<std::string> settings) {
    const char* display = std::getenv("DISPLAY");
    settings.insert(settings.begin(),
                    std::string("QT_QPA_PLATFORM=") + (display && *display ? "xcb" : "offscreen"));
    return settings;
}

// The real program, copied into a folder of its own, signed in at the sandbox.
// `settings`: extra environment settings ("NAME=value") for the program.
class Program {
public:
    explicit Program(Sandbox& sandbox, std::vector<std::string> settings = {})
        : sandbox_(sandbox), process_(sandbox, with_ledger(with_display(std::move(settings)))) {
        if (!process_.started()) throw std::runtime_error("the program did not start");
        sign_in();
    }

    pid_t pid() const { return process_.pid(); }

    // User and system CPU time of the process so far.
    std::chrono::duration<double> cpu_time() const {
        const std::string stat = read_file("/proc/" + std::to_string(pid()) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        const double ticks = std::stod(values.at(11)) + std::stod(values.at(12));
        return std::chrono::duration<double>(ticks / static_cast<double>(sysconf(_SC_CLK_TCK)));
    }

    // Resident size in bytes.
    double resident_bytes() const {
        std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
        return 0;
    }

    // Unticks 选择框1 with a mouse click on the virtual display, and checks that a receipt
    // is then listed without an announcement.
    void turn_announcements_off() {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            throw std::runtime_error(
                "turning announcements off needs a display (scripts/bench.sh)");
        const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid()) +
                                    " | head -n1 | xargs -I{} xdotool mousemove --window {} 640 30"
                                    " click 1 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("could not click the check box");
        const long since = last_seq(sandbox_.control());
        deliver(json::array({receipt(1, "0.01")}));
        for (const LoggedRequest& request : sandbox_.control().requests(since))
            if (testing::is_sentence_request(request))
                throw std::runtime_error("the check box did not untick");
    }

    static json receipt(int layout, const std::string& amount) {
        return {{"kind", "receipt"}, {"layout", layout}, {"amount", amount}};
    }

    // Pushes messages in one sync and waits until the program is back at a sync check.
    // Returns the log entries of that sync and of the check after it.
    std::pair<LoggedRequest, LoggedRequest> deliver(const json& messages) {
        SandboxControl& control = sandbox_.control();
        const long since = last_seq(control);
        const json reply = control.call("POST", "/messages", {{"messages", messages}});
        if (!reply.is_object() || !reply.value("ok", false))
            throw std::runtime_error("the sandbox refused the messages");
        std::pair<LoggedRequest, LoggedRequest> found;
        const bool done = eventually(
            [&] {
                std::optional<LoggedRequest> sync;
                for (const LoggedRequest& request : control.requests(since)) {
                    if (request.path.ends_with("/webwxsync"))
                        sync = request;
                    else if (sync && request.path.ends_with("/synccheck")) {
                        found = {*sync, request};
                        return true;
                    }
                }
                return false;
            },
            60s);
        if (!done) {
            std::cerr << read_file(process_.folder() / "lanhe-monitor.log")
                      << read_file(process_.folder() / "program.log");
            throw std::runtime_error("the program did not take the messages");
        }
        return found;
    }

private:
    std::vector<std::string> with_ledger(std::vector<std::string> settings) const {
        const std::vector<std::string> own = ledger_.settings();
        settings.insert(settings.begin(), own.begin(), own.end());
        return settings;
    }

    void sign_in() {
        SandboxControl& control = sandbox_.control();
        if (!eventually([&] { return !control.latest_uuid().empty(); }))
            throw std::runtime_error("no QR code was asked for");
        control.call("POST", "/confirm", json::object());
        const bool watching =
            eventually([&] { return !control.requests_to("/synccheck").empty(); });
        if (!watching) throw std::runtime_error("the program did not sign in");
    }

    Sandbox& sandbox_;
    LedgerFolder ledger_;  // before the process, which keeps its ledger there
    ProgramProcess process_;
};

// Runs a measurement; a failed run is reported as such instead of ending the program.
template <void (*measure)(benchmark::State&)>
void guarded(benchmark::State& state) {
    try {
        measure(state);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}

}  // namespace lanhe::bench
