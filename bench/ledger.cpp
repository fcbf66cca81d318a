// The receipt ledger on this machine's disk (a folder beside this program, never a RAM disk):
// the commit of one receipt (write-ahead journal synced in full), which lies on the path of
// every receipt to its announcement; and the core of start-up with 5,000 receipts today
// (opening and checking the file, reading today's list), alone and beside a year of history.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "ledger_bench.h"

namespace lanhe {
namespace {

using namespace std::chrono;
using ledger_bench::BenchFolder;
using ledger_bench::ledger_options;
using ledger_bench::median;
using ledger_bench::percentile;

LedgerReceipt receipt(int i, system_clock::time_point arrived) {
    LedgerReceipt r;
    r.amount = std::to_string(1 + i % 300) + "." + std::to_string(10 + i % 90);
    r.time_text = "2026-12-21 15:30:00";
    r.remark = "\xD0\xBB\xD0\xBB\xC0\xCF\xB0\xE5";  // 谢谢老板
    r.match_code = std::to_string(1766302200 + i);
    r.key = r.match_code;
    r.arrived = arrived;
    r.user_name = "@0123456789abcdef";
    r.nickname = "\xC0\xBD\xBA\xCC\xD0\xA1\xB5\xEA";  // 澜禾小店
    return r;
}

void record_one(benchmark::State& state) {
    BenchFolder folder("ledger-bench");
    const SystemClock clock;
    const SystemZone zone;
    Ledger ledger(ledger_options(folder.file()), clock, zone);
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const auto start = steady_clock::now();
        const RecordResult result = ledger.record(receipt(i++, clock.system_now()));
        const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
        if (result.status != RecordStatus::recorded) {
            state.SkipWithError("the receipt was not recorded");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

void start_with_5000_today(benchmark::State& state) {
    BenchFolder folder("ledger-bench");
    ledger_bench::fill(folder.file(), static_cast<int>(state.range(0)));
    const SystemClock clock;
    const SystemZone zone;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = steady_clock::now();
        Ledger ledger(ledger_options(folder.file()), clock, zone);
        const auto today = ledger.today_receipts();
        const int next = ledger.next_number();
        const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
        if (!today.ok() || today.value().size() != 5000 || next != 5001) {
            state.SkipWithError("today's receipts were not all read");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

BENCHMARK(record_one)
    ->Name("ledger_record")
    ->Iterations(bench::measured_count(500, 3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(start_with_5000_today)
    ->Name("ledger_start_5000_today")
    ->Arg(0)
    ->Arg(bench::measured_count(100000, 100))
    ->ArgName("history")
    ->Iterations(bench::measured_count(20, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe

BENCHMARK_MAIN();
