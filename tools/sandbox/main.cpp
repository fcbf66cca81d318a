// lanhe-sandbox: plays, on loopback only, every outside service that the receipt monitor
// talks to, for the demo and the end-to-end tests. See README.md beside this file.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "certificates.h"
#include "control_api.h"
#include "demo.h"
#include "service_listener.h"
#include "speech_service.h"
#include "tls_context.h"
#include "wechat_service.h"

namespace {

using sandbox::Json;

// What the command line sets. An empty state_dir means none was given, which parse_options
// refuses. A port_base of 0 asks for port 0 on every listener instead of a fixed row of numbers,
// and a watch_fd of -1 means no starter is watched.
struct Options {
    std::string state_dir;
    bool demo = false;
    int hold_ms = 25000;
    int port_base = 0;
    int watch_fd = -1;
    sandbox::DemoPace pace;
};

// The host settings in the order of the configuration's [hosts] section.
const char* const kHostNames[] = {
    "web",         "web_secondary",    "login",        "qr",
    "push",        "push_secondary",   "speech_token", "speech_synthesis",
    "speech_free", "speech_translator"};

// Goes to stderr, and main then ends with code 2, which sets a bad command line apart from the
// start-up failures that return 1.
void usage() {
    std::fprintf(
        stderr,
        "usage: lanhe-sandbox --state DIR [--demo] [--hold-ms N] [--port-base N] [--watch-fd N]\n"
        "                     [--demo-step-ms N] [--demo-pace-ms N] [--demo-disconnect-after N]\n");
}

// The whole text must be one decimal number within low and high, and out is left alone on failure.
// "12x" fails because strtol stops at the "x", so *end is not the closing zero; an empty text
// fails on the first test. A number too big for long comes back as the limit of long, which is
// above every high passed here.
bool read_number(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// An option with a value matches only when another argument follows it, so "--state" as the last
// word falls through to the final else and fails. The following word is taken as the value
// whatever it looks like, and a repeated option overwrites the earlier one.
bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--state" && has_value) {
            options.state_dir = argv[++i];
        } else if (argument == "--hold-ms" && has_value) {
            if (!read_number(argv[++i], 0, 3'600'000, options.hold_ms)) return false;
        } else if (argument == "--port-base" && has_value) {
            // The ten hosts take port_base to port_base + 9 and the control API takes port_base +
            // 10, so the highest base, 65525, puts the control API on 65535. A new entry in
            // kHostNames needs this bound lowered too.
            if (!read_number(argv[++i], 1, 65535 - 10, options.port_base)) return false;
        } else if (argument == "--watch-fd" && has_value) {
            if (!read_number(argv[++i], 0, 1'000'000, options.watch_fd)) return false;
        } else if (argument == "--demo-step-ms" && has_value) {
            if (!read_number(argv[++i], 0, 3'600'000, options.pace.step_ms)) return false;
        } else if (argument == "--demo-pace-ms" && has_value) {
            if (!read_number(argv[++i], 100, 3'600'000, options.pace.receipt_ms)) return false;
        } else if (argument == "--demo-disconnect-after" && has_value) {
            if (!read_number(argv[++i], 0, 1'000'000, options.pace.receipts_before_disconnect))
                return false;
        } else {
            return false;
        }
    }
    return !options.state_dir.empty();
}

// Written beside and renamed into place, so that a reader never sees half a file.
bool write_file(const std::filesystem::path& path, const std::string& content) {
    const std::filesystem::path partial = path.string() + ".partial";
    {
        // The inner block closes the stream before the rename. The partial file lies in the same
        // directory, so the rename stays within one file system and replaces an older file in one
        // step.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        // The flush pushes buffered bytes out while a failure, such as a full disk, can still be
        // noticed; the old file under the final name is then untouched.
        if (!(file << content) || !file.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return !error;
}

std::string config_text(const std::map<std::string, std::string>& hosts,
                        const sandbox::SpeechCredentials& speech, const std::string& ca_file) {
    std::string text = "[hosts]\n";
    for (const char* name : kHostNames) text += std::string(name) + " = " + hosts.at(name) + "\n";
    text += "[speech]\nclient_id = " + speech.client_id +
            "\nclient_secret = " + speech.client_secret +
            "\ntranslator_appid = " + speech.translator_appid +
            "\n[network]\nca_file = " + ca_file + "\n";
    return text;
}

// The starter holds the other end of the pipe; when it goes (a test process that crashed or
// was killed included), the sandbox ends as if told to.
void watch_starter(int fd) {
    // Bytes that arrive are thrown away; only the end of the pipe or a read error leaves the loop.
    // The thread is detached because it may sit in read for as long as the process lives.
    std::thread([fd] {
        char byte;
        while (read(fd, &byte, 1) > 0) {}
        kill(getpid(), SIGTERM);
    }).detach();
}

// sigwait needs both signals blocked beforehand, which main does first. A signal that came during
// start-up stays pending, so this then returns at once.
int wait_for_signal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    sigwait(&signals, &received);
    return received;
}

}  // namespace

// Start-up runs in a fixed order: signals blocked, certificates made, listeners started, files
// written, then the optional demo. Until the ready file is written, every failure returns 1 with a
// line on stderr.
int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        usage();
        return 2;
    }
    // Every thread inherits the blocked signals; the main thread alone takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection that the client has closed then gives an error to the writer instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::error_code error;
    const std::filesystem::path state = std::filesystem::absolute(options.state_dir, error);
    std::filesystem::create_directories(state, error);
    // A marker left by an earlier run would tell a waiting reader that this one is ready. A
    // missing file is no error here.
    std::filesystem::remove(state / "ready", error);

    const sandbox::Certificates certificates = sandbox::make_certificates();
    sandbox::TlsContext tls(certificates);
    if (certificates.ca_pem.empty() || !tls.get()) {
        std::fprintf(stderr, "lanhe-sandbox: cannot make the certificates\n");
        return 1;
    }

    sandbox::RequestLog log;
    sandbox::WeChatService wechat(log, options.hold_ms);
    sandbox::SpeechService speech;
    // Declared after log, wechat and speech, which the listeners and their handlers refer to, so
    // that on every return the listeners are destroyed first.
    std::vector<std::unique_ptr<sandbox::ServiceListener>> listeners;
    std::map<std::string, std::string> hosts;
    int next_port = options.port_base;
    for (const char* name : kHostNames) {
        const std::string host = name;
        // The six hosts that are not speech hosts keep this handler; each of the four speech hosts
        // replaces it below with its own method.
        sandbox::Handler handler = [&wechat](const sandbox::Request& request) {
            return wechat.handle(request);
        };
        if (host == "speech_token")
            handler = [&speech](const sandbox::Request& r) { return speech.token(r); };
        if (host == "speech_synthesis")
            handler = [&speech](const sandbox::Request& r) { return speech.synthesis(r); };
        if (host == "speech_free")
            handler = [&speech](const sandbox::Request& r) { return speech.free_speech(r); };
        if (host == "speech_translator")
            handler = [&speech](const sandbox::Request& r) { return speech.translator(r); };
        auto listener = std::make_unique<sandbox::ServiceListener>(
            host, host == "speech_free" ? nullptr : tls.get(), log, handler);
        // With a port_base of 9000, web gets 9000 and speech_translator 9009, and next_port is
        // left at 9010 for the control API.
        if (!listener->start(options.port_base ? next_port++ : 0)) {
            std::fprintf(stderr, "lanhe-sandbox: cannot listen for %s: %s\n", name,
                         std::strerror(errno));
            return 1;
        }
        // Read back from the listener after start, because with port 0 the number is not known
        // before.
        hosts[host] = "127.0.0.1:" + std::to_string(listener->port());
        listeners.push_back(std::move(listener));
    }
    wechat.set_hosts(hosts);

    sandbox::ControlApi control(wechat, log, speech);
    if (!control.start(options.port_base ? next_port : 0)) {
        std::fprintf(stderr, "lanhe-sandbox: cannot listen for the control API\n");
        return 1;
    }
    const std::string control_address = "127.0.0.1:" + std::to_string(control.port());

    const std::string ca_file = (state / "ca.pem").string();
    Json control_file = {{"control", control_address},
                         {"hosts", hosts},
                         {"ca_file", ca_file},
                         {"config", (state / "config.ini").string()},
                         {"speech",
                          {{"client_id", speech.credentials().client_id},
                           {"client_secret", speech.credentials().client_secret},
                           {"translator_appid", speech.credentials().translator_appid}}}};
    // The || chain stops at the first failure and writes the ready file last, so whoever sees it
    // can read the other three files complete.
    if (!write_file(state / "ca.pem", certificates.ca_pem) ||
        !write_file(state / "config.ini", config_text(hosts, speech.credentials(), ca_file)) ||
        !write_file(state / "control.json", control_file.dump(2) + "\n") ||
        !write_file(state / "ready", "")) {
        std::fprintf(stderr, "lanhe-sandbox: cannot write into %s\n", state.c_str());
        return 1;
    }
    std::fprintf(stderr, "lanhe-sandbox: ready; configuration %s, control API %s\n",
                 (state / "config.ini").c_str(), control_address.c_str());

    // A starter that has already gone is still noticed, because read reports a closed pipe at
    // once.
    if (options.watch_fd >= 0) watch_starter(options.watch_fd);
    std::unique_ptr<sandbox::Demo> demo;
    if (options.demo) {
        demo = std::make_unique<sandbox::Demo>(wechat, options.pace);
        demo->start();
    }

    wait_for_signal();
    std::fprintf(stderr, "lanhe-sandbox: stopping\n");
    // The demo and the control API were both given wechat, so they stop before it shuts down. The
    // listeners follow, and the ready file goes after all of them.
    if (demo) demo->stop();
    control.stop();
    wechat.shutdown();
    for (auto& listener : listeners) listener->stop();
    std::filesystem::remove(state / "ready", error);
    return 0;
}
