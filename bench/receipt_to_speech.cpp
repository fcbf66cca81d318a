// From the sandbox sending a sync reply with one receipt to the sandbox receiving the
// synthesis request of its announcement, over 50 receipts. The access token is kept from the
// session's start (no token request), and the synthesis request goes out on the connection
// kept open from the announcement before: the time of a receipt on a kept connection is the
// program's own share on the loopback (reading the reply, the ledger's commit, the row, the
// request's sending). The first synthesis request opens its connection and is counted apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <set>
#include <thread>

#include "program_bench.h"

namespace lanhe::bench {
namespace {

struct Timing {
    double total_ms = 0;
    long connection = 0;  // the synthesis listener's number of the connection
    bool token_asked = false;
};

// The announcement of the receipt whose sync reply left at `sync`.
Timing announcement_timing(SandboxControl& control, const LoggedRequest& sync) {
    std::optional<LoggedRequest> synthesis;
    bool token_asked = false;
    eventually([&] {
        for (const LoggedRequest& request : control.requests(sync.seq)) {
            token_asked = token_asked || request.listener == "speech_token";
            if (testing::is_sentence_request(request)) {
                synthesis = request;
                return true;
            }
        }
        return false;
    });
    if (!synthesis)
        throw std::runtime_error("the receipt was not announced: no synthesis request in 20 s");
    return {synthesis->received_ms - sync.replied_ms, synthesis->connection, token_asked};
}

void measure_receipt_to_speech(benchmark::State& state) {
    Sandbox sandbox;
    // Each announcement is heard to its end before the next: with sentences of a tenth of a
    // second the next receipt finds the voice free, and its time is the program's own.
    if (!sandbox.control().cut_sentences(100))
        throw std::runtime_error("the sandbox did not take the sentences' length");
    Program program(sandbox);
    std::vector<double> totals, kept;
    std::set<long> connections;
    int token_requests = 0;
    for (auto _ : state) {
        for (int i = 0, count = measured_count(50, 3); i < count; ++i) {
            const auto [sync, check] = program.deliver(
                json::array({Program::receipt(1 + i % 2, std::to_string(i + 1) + ".50")}));
            const Timing timing = announcement_timing(sandbox.control(), sync);
            totals.push_back(timing.total_ms);
            if (!connections.insert(timing.connection).second) kept.push_back(timing.total_ms);
            token_requests += timing.token_asked ? 1 : 0;
            // The sentence just asked for is heard to its end before the next receipt comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        if (kept.empty())
            throw std::runtime_error("no synthesis request went on a kept connection");
        state.SetIterationTime(median(kept) / 1000);
    }
    state.counters["median_ms"] = median(totals);
    state.counters["own_median_ms"] = median(kept);
    state.counters["own_max_ms"] = *std::max_element(kept.begin(), kept.end());
    state.counters["new_connections"] = static_cast<double>(connections.size());
    state.counters["token_requests"] = token_requests;
}

BENCHMARK(guarded<measure_receipt_to_speech>)
    ->Name("receipt_to_speech")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
