#pragma once
// What the program's benchmarks share: the sandbox and the real lanhe-monitor as processes of
// their own, the sandbox's control API, and the figures read from its request log and from
// /proc. Each benchmark runs once (the figures are those of one run, not of a timing loop).
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace lanhe::bench {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// The build folder: the benchmarks live in its "bench" folder.
inline fs::path build_folder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path();
}

inline fs::path make_folder(const std::string& what)
{
    std::string pattern = (fs::temp_directory_path() / what).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

inline std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Starts a program with extra environment settings; its output goes to `log`.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& settings,
                   const fs::path& log)
{
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    std::vector<std::string> own = settings;
    std::vector<char*> environment;
    for (std::string& setting : own)
        environment.push_back(setting.data());
    for (char** inherited = environ; *inherited; ++inherited)
        environment.push_back(*inherited);
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environment.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Plain HTTP calls of the control API.
class Control {
public:
    explicit Control(std::string address) : base_("http://" + std::move(address)) {}

    json call(const std::string& method, const std::string& path, const json& body = nullptr)
    {
        CURL* curl = curl_easy_init();
        std::string reply;
        const std::string url = base_ + path;
        const std::string text = body.is_null() ? std::string() : body.dump();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t n, void* out) {
            static_cast<std::string*>(out)->append(data, n);
            return n;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (method == "POST") {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
        }
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
        if (result != CURLE_OK)
            return nullptr;
        return json::parse(reply, nullptr, false);
    }

    std::string latest_uuid()
    {
        const json status = call("GET", "/status");
        return status.is_object() && status.value("uuid", json()).is_string()
                   ? status["uuid"].get<std::string>()
                   : std::string();
    }

    json log(long since = 0)
    {
        const json reply = call("GET", "/log?since=" + std::to_string(since));
        return reply.is_object() && reply.contains("requests") ? reply["requests"] : json::array();
    }

    long last_seq()
    {
        const json entries = log();
        return entries.empty() ? 0 : entries.back().value("seq", 0L);
    }

    bool push(const json& messages)
    {
        const json reply = call("POST", "/messages", {{"messages", messages}});
        return reply.is_object() && reply.value("ok", false);
    }

private:
    std::string base_;
};

inline bool path_ends(const json& request, const std::string& end)
{
    return request.value("path", std::string()).ends_with(end);
}

// The sandbox in a state folder of its own.
class Sandbox {
public:
    explicit Sandbox(int hold_ms = 25000) : folder_(make_folder("lanhe-bench-sandbox"))
    {
        pid_ = spawn({(build_folder() / "tools/sandbox/lanhe-sandbox").string(), "--state",
                      (folder_ / "state").string(), "--hold-ms", std::to_string(hold_ms)},
                     {}, folder_ / "sandbox.log");
        if (pid_ < 0 || !eventually([&] { return fs::exists(folder_ / "state/ready"); }))
            throw std::runtime_error("the sandbox did not start");
        const json control = json::parse(read_file(folder_ / "state/control.json"));
        control_ = std::make_unique<Control>(control["control"].get<std::string>());
    }
    ~Sandbox()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path config() const { return folder_ / "state/config.ini"; }
    fs::path ca_file() const { return folder_ / "state/ca.pem"; }

    // "127.0.0.1:PORT" of a host setting of config.ini ("speech_token", "push", ...).
    std::string host(const std::string& name) const
    {
        std::istringstream lines(read_file(config()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(name + " = ", 0) == 0)
                return line.substr(name.size() + 3);
        return {};
    }

    // How long a new HTTPS connection to a host takes to be ready for its request (TCP and TLS
    // handshakes over the loopback), as the program makes them: fresh, verified, median of 20.
    double connection_setup_ms(const std::string& host_name)
    {
        std::vector<double> setups;
        const std::string url = "https://" + host(host_name) + "/";
        const std::string ca = ca_file().string();
        for (int i = 0; i < 20; ++i) {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
            curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION,
                             +[](char*, size_t, size_t n, void*) { return n; });
            curl_off_t ready = 0;
            if (curl_easy_perform(curl) == CURLE_OK &&
                curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &ready) == CURLE_OK)
                setups.push_back(static_cast<double>(ready) / 1000);
            curl_easy_cleanup(curl);
        }
        return median(setups);
    }
    Control& control() { return *control_; }

private:
    fs::path folder_;
    pid_t pid_ = -1;
    std::unique_ptr<Control> control_;
};

// The real program, copied into a folder of its own, signed in at the sandbox.
class Program {
public:
    // `settings` ("NAME=VALUE") come before the defaults, so they win over them.
    explicit Program(Sandbox& sandbox, std::vector<std::string> settings = {})
        : sandbox_(sandbox), folder_(make_folder("lanhe-bench"))
    {
        program_ = folder_ / "lanhe-monitor";
        fs::copy_file(build_folder() / "src/app/lanhe-monitor", program_);
        const char* display = std::getenv("DISPLAY");
        const std::string platform = display && *display ? "xcb" : "offscreen";
        settings.insert(settings.end(),
                        {"LANHE_CONFIG=" + sandbox.config().string(), "LANHE_GREETING_PAUSE_MS=0",
                         "QT_QPA_PLATFORM=" + platform, "SDL_AUDIODRIVER=dummy",
                         // A receipt ledger of its own, gone with the folder.
                         "XDG_DATA_HOME=" + folder_.string()});
        pid_ = spawn({program_.string()}, settings, folder_ / "program.log");
        if (pid_ < 0)
            throw std::runtime_error("the program did not start");
        sign_in();
    }
    ~Program()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    pid_t pid() const { return pid_; }

    // User and system CPU time of the process so far.
    std::chrono::duration<double> cpu_time() const
    {
        const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        const double ticks = std::stod(values.at(11)) + std::stod(values.at(12));
        return std::chrono::duration<double>(ticks / static_cast<double>(sysconf(_SC_CLK_TCK)));
    }

    // Resident size in bytes.
    double resident_bytes() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) * 1024;
        return 0;
    }

    // Unticks 选择框1 with a mouse click on the virtual display, and checks that a receipt
    // is then listed without an announcement.
    void turn_announcements_off()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            throw std::runtime_error("turning announcements off needs a display (scripts/bench.sh)");
        const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                                    " | head -n1 | xargs -I{} xdotool mousemove --window {} 640 30"
                                    " click 1 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("could not click the check box");
        const long since = sandbox_.control().last_seq();
        deliver(json::array({receipt(1, "0.01")}));
        for (const json& request : sandbox_.control().log(since))
            if (request.value("listener", std::string()) == "speech_synthesis")
                throw std::runtime_error("the check box did not untick");
    }

    static json receipt(int layout, const std::string& amount)
    {
        return {{"kind", "receipt"}, {"layout", layout}, {"amount", amount}};
    }

    // Pushes messages in one sync and waits until the program is back at a sync check.
    // Returns the log entries of that sync and of the check after it.
    std::pair<json, json> deliver(const json& messages)
    {
        Control& control = sandbox_.control();
        const long since = control.last_seq();
        if (!control.push(messages))
            throw std::runtime_error("the sandbox refused the messages");
        std::pair<json, json> found;
        const bool done = eventually([&] {
            json sync;
            for (const json& request : control.log(since)) {
                if (path_ends(request, "/webwxsync"))
                    sync = request;
                else if (!sync.is_null() && path_ends(request, "/synccheck")) {
                    found = {sync, request};
                    return true;
                }
            }
            return false;
        }, 60s);
        if (!done)
            throw std::runtime_error("the program did not take the messages");
        return found;
    }

private:
    void sign_in()
    {
        Control& control = sandbox_.control();
        if (!eventually([&] { return !control.latest_uuid().empty(); }))
            throw std::runtime_error("no QR code was asked for");
        control.call("POST", "/confirm", json::object());
        const bool watching = eventually([&] {
            for (const json& request : control.log())
                if (path_ends(request, "/synccheck"))
                    return true;
            return false;
        });
        if (!watching)
            throw std::runtime_error("the program did not sign in");
    }

    Sandbox& sandbox_;
    fs::path folder_;
    fs::path program_;
    pid_t pid_ = -1;
};

// Runs a measurement; a failed run is reported as such instead of ending the program.
template <void (*measure)(benchmark::State&)>
void guarded(benchmark::State& state)
{
    try {
        measure(state);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}


}  // namespace lanhe::bench
