// CPU time of the signed-in program over 60 s (LANHE_BENCH_IDLE_S) while it waits on sync
// checks that the sandbox holds, as the real service does, for 25 s.
#include <benchmark/benchmark.h>

#include "program_bench.h"

namespace lanhe::bench {
namespace {

void measure_idle_cpu(benchmark::State& state) {
    const char* seconds_setting = std::getenv("LANHE_BENCH_IDLE_S");
    const double seconds = seconds_setting ? std::stod(seconds_setting) : measured_count(60, 1);
    Sandbox sandbox;
    Program program(sandbox);
    std::this_thread::sleep_for(2s);  // start-up and greetings are behind it
    double used = 0;
    for (auto _ : state) {
        const auto before = program.cpu_time();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        used = (program.cpu_time() - before).count();
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_s"] = used;
    state.counters["core_percent"] = used / seconds * 100;
}

BENCHMARK(guarded<measure_idle_cpu>)
    ->Name("idle_cpu")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
