// Peak resident size of the program that takes a sync reply of nearly 32 MiB (the largest it
// reads): tens of thousands of changed contacts in ModContactList and one receipt, which must
// be heard.
#include <benchmark/benchmark.h>

#include "program_bench.h"
#include "session/reply_limits.h"

namespace lanhe::bench {
namespace {

// The most memory the process has held (VmHWM), in bytes.
double peak_resident_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    return 0;
}

// Contacts for the next sync reply, so that they take nearly `bytes`; the bytes they take.
double add_contacts(SandboxControl& control, std::size_t bytes) {
    const json one = control.call("POST", "/contacts", {{"count", 1}});
    const std::size_t each = one.value("bytes", std::size_t{0});
    if (each == 0) throw std::runtime_error("the sandbox took no contacts");
    const auto more = static_cast<int>(bytes / each) - 1;
    const json all = control.call("POST", "/contacts", {{"count", more}});
    return all.value("bytes", 0.0);
}

void measure_large_reply(benchmark::State& state) {
    Sandbox sandbox;
    Program program(sandbox);
    SandboxControl& control = sandbox.control();
    const double mb = 1024 * 1024;
    const double before = peak_resident_bytes(program.pid());
    double contact_bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Room is left for the receipt and the rest of the reply.
        contact_bytes = add_contacts(control, MAX_REPLY_BYTES - (256u << 10));
        const long since = last_seq(control);
        program.deliver(json::array({Program::receipt(1, "88.00")}));
        const bool heard = eventually([&] {
            for (const LoggedRequest& request : control.requests(since))
                if (request.listener == "speech_synthesis") return true;
            return false;
        });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!heard) throw std::runtime_error("the receipt of the large reply was not announced");
    }
    const double peak = peak_resident_bytes(program.pid());
    state.counters["contacts_MB"] = contact_bytes / mb;
    state.counters["peak_before_MB"] = before / mb;
    state.counters["peak_resident_MB"] = peak / mb;
    if (peak >= 250 * mb) state.SkipWithError("peak resident size of 250 MB or more");
}

BENCHMARK(guarded<measure_large_reply>)
    ->Name("large_reply")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
