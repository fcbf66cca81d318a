#pragma once
// What the burst benchmarks measure, announcements on or off: one sync reply carrying 500
// receipts, from the sandbox sending the reply to the program's next sync check; the median.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "program_bench.h"

namespace lanhe::bench {

inline void measure_burst(benchmark::State& state, bool announced) {
    Sandbox sandbox;
    Program program(sandbox);
    if (!announced) program.turn_announcements_off();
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

}  // namespace lanhe::bench
