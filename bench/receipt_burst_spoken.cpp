// One sync reply carrying 500 receipts, announcements on: from the sandbox sending the reply
// to the program's next sync check. The reply is kept in one ledger transaction and listed;
// the announcements go to the queue, which speaks them on its own worker meanwhile.
#include <benchmark/benchmark.h>

#include "receipt_burst.h"

namespace lanhe::bench {
namespace {

void measure_receipt_burst_spoken(benchmark::State& state) {
    measure_burst(state, true);
}

BENCHMARK(guarded<measure_receipt_burst_spoken>)
    ->Name("receipt_burst_spoken")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
