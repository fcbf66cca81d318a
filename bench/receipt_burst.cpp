// One sync reply carrying 500 receipts, announcements off: from the sandbox sending the reply
// to the program's next sync check, which it makes once every receipt is listed.
#include <benchmark/benchmark.h>

#include "program_bench.h"

namespace lanhe::bench {
namespace {

void measure_receipt_burst(benchmark::State& state) {
    Sandbox sandbox;
    Program program(sandbox);
    program.turn_announcements_off();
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

BENCHMARK(guarded<measure_receipt_burst>)
    ->Name("receipt_burst")
    ->Iterations(measured_count(5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
