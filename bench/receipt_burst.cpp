// One sync reply carrying 500 receipts, announcements off: from the sandbox sending the reply
// to the program's next sync check, which it makes once every receipt is listed.
#include <benchmark/benchmark.h>

#include "receipt_burst.h"

namespace lanhe::bench {
namespace {

void measure_receipt_burst(benchmark::State& state) {
    measure_burst(state, false);
}

BENCHMARK(guarded<measure_receipt_burst>)
    ->Name("receipt_burst")
    ->Iterations(measured_count(5))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe::bench

BENCHMARK_MAIN();
