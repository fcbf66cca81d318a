// From the sandbox sending a sync reply with one receipt to the sandbox receiving the
// synthesis request of its announcement, over 50 receipts. The program's own share leaves
// out the loopback round trips: the token request's exchange, and the TCP and TLS handshakes
// of the two new connections (measured apart, as the program makes them).
#include <benchmark/benchmark.h>

#include "program_bench.h"

namespace lanhe::bench {
namespace {

struct Timing {
    double total_ms = 0;
    double own_ms = 0;
    double to_token_ms = 0;  // from the sync reply to the token request
};

// The announcement of the receipt whose sync reply left at `sync`.
Timing announcement_timing(SandboxControl& control, const LoggedRequest& sync) {
    const double replied = sync.replied_ms;
    std::optional<LoggedRequest> token, synthesis;
    eventually([&] {
        for (const LoggedRequest& request : control.requests(sync.seq)) {
            if (request.listener == "speech_token" && !token) token = request;
            if (testing::is_sentence_request(request)) {
                synthesis = request;
                return true;
            }
        }
        return false;
    });
    if (!token || !synthesis) throw std::runtime_error("the receipt was not announced");
    const double arrived = synthesis->received_ms;
    const double token_trip = token->replied_ms - token->received_ms;
    return {arrived - replied, arrived - replied - token_trip, token->received_ms - replied};
}

void measure_receipt_to_speech(benchmark::State& state) {
    Sandbox sandbox;
    Program program(sandbox);
    std::vector<double> totals, own, to_token;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            const auto [sync, check] = program.deliver(
                json::array({Program::receipt(1 + i % 2, std::to_string(i + 1) + ".50")}));
            const Timing timing = announcement_timing(sandbox.control(), sync);
            totals.push_back(timing.total_ms);
            own.push_back(timing.own_ms);
            to_token.push_back(timing.to_token_ms);
        }
        state.SetIterationTime(median(totals) / 1000);
    }
    const double setup = (sandbox.connection_setup_ms("speech_token") +
                          sandbox.connection_setup_ms("speech_synthesis"));
    state.counters["median_ms"] = median(totals);
    state.counters["handshakes_ms"] = setup;
    state.counters["own_median_ms"] = median(own) - setup;
    state.counters["to_token_median_ms"] = median(to_token);
    state.counters["max_ms"] = *std::max_element(totals.begin(), totals.end());
}

BENCHMARK(guarded<measure_receipt_to_speech>)
    ->Name("receipt_to_speech")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
