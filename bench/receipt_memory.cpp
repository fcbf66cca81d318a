// Resident size of the program after 5,000 receipts and again after 5,000 more, with the
// announcements off; the receipts come 100 to a sync.
#include <benchmark/benchmark.h>

#include "program_bench.h"

namespace lanhe::bench {
namespace {

// Sends whole batches of 100, so a count that is not a multiple of 100 is rounded up: 250 would
// deliver 300. `next` is taken by reference so that numbering carries on across calls.
void add_receipts(Program& program, int count, int& next) {
    for (int done = 0; done < count; done += 100) {
        json batch = json::array();
        // Amounts repeat after 997 receipts: `next` 996 gives 997.00, and 997 gives 1.00 again.
        for (int i = 0; i < 100; ++i, ++next)
            batch.push_back(Program::receipt(1 + next % 2, std::to_string(next % 997 + 1) + ".00"));
        program.deliver(batch);
    }
}

void measure_receipt_memory(benchmark::State& state) {
    Sandbox sandbox;
    Program program(sandbox);
    program.turn_announcements_off();
    const double at_start = program.resident_bytes();
    double after_5000 = 0, after_10000 = 0;
    int next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        add_receipts(program, measured_count(5000, 100), next);
        after_5000 = program.resident_bytes();
        // Adds to the same running program, so this reading includes the first batch's receipts;
        // after 5,000, `next` resumes with amount 16.00.
        add_receipts(program, measured_count(5000, 100), next);
        after_10000 = program.resident_bytes();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double mb = 1024 * 1024;
    state.counters["signed_in_MB"] = at_start / mb;
    state.counters["rss_5000_MB"] = after_5000 / mb;
    state.counters["rss_10000_MB"] = after_10000 / mb;
}

// One iteration only: a second would start with the first one's receipts still counted and
// overwrite both readings.
BENCHMARK(guarded<measure_receipt_memory>)
    ->Name("receipt_memory")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
