// One sync reply carrying 500 receipts, announcements on: from the sandbox sending the reply
// to the program's next sync check. The reply is kept in one ledger transaction and listed;
// the announcements go to the queue, which speaks them on its own worker meanwhile.
#include <benchmark/benchmark.h>

#include "program_bench.h"

namespace lanhe::bench {
namespace {

void measure_receipt_burst_spoken(benchmark::State& state) {
    Sandbox sandbox;
    Program program(sandbox);
    int round = 0;
    std::vector<double> times;
    for (auto _ : state) {
        json batch = json::array();
        for (int i = 0; i < 500; ++i)
            batch.push_back(
                Program::receipt(1 + i % 2, std::to_string(round * 500 + i + 1) + ".00"));
        const auto [sync, check] = program.deliver(batch);
        const double ms = check.received_ms - sync.replied_ms;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
        ++round;
    }
    state.counters["median_ms"] = median(times);
}

BENCHMARK(guarded<measure_receipt_burst_spoken>)
    ->Name("receipt_burst_spoken")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
