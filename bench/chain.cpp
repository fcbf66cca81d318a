// A till of a chain against a PostgreSQL 15 on the loopback, over verified TLS, with fsync on
// (the test support's server, durable): 10,000 receipts owed (a long outage) drained to the
// head office; and a receipt's way from its commit in the ledger to the head office's table
// while the server answers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <pqxx/pqxx>
#include <thread>

#include "chain/chain_sender.h"
#include "ledger_bench.h"
#include "support/postgres_server.h"

namespace lanhe {
namespace {

using namespace std::chrono;
using ledger_bench::BenchFolder;
using ledger_bench::median;
using ledger_bench::percentile;

// The benchmark's registered name, chain_drain_10000_owed, spells out the same number, so the two
// change together.
constexpr int OWED = 10000;

// The file is filled and later reopened with these same options, so the ledger that made it and
// the one that drains it agree.
LedgerOptions till_options(const std::string& file) {
    LedgerOptions options = ledger_bench::ledger_options(file);
    options.owes_chain = true;
    return options;
}

// The file with OWED receipts of today in the outbox, as a till leaves it after an outage.
void fill_owed(const std::string& file) {
    // Keys run from 1766302201 to 1766312200 and serve as match codes too. The outbox insert runs
    // in the same transaction after the receipts and can select the whole table, since the file is
    // new for each run.
    ledger_bench::fill_rows(
        till_options(file), OWED,
        [](int i) {
            return ledger_bench::FillRow{std::to_string(1766302200 + i + 1), "2026-12-21", i + 1,
                                         1766302200000, "@abc"};
        },
        "INSERT INTO outbox (receipt_id, queued_utc_ms) SELECT id, 0 FROM receipts");
}

// Each run signs with a name of its own (bench-1, bench-2, ...), because every drain sends the
// same match codes to one server and the final count expects the rows of all runs side by side.
ChainSenderOptions sender_options(const test::PostgresServer& server, int run) {
    ChainSenderOptions options;
    options.connection = server.connection();
    options.name = {"bench-" + std::to_string(run), "1"};
    return options;
}

void drain_owed(benchmark::State& state) {
    // One server serves all iterations, so its table grows from run to run, while the ledger file
    // starts afresh each time.
    test::PostgresServer server({.durable = true});
    SystemClock clock;
    const SystemZone zone;
    std::vector<double> times;
    int run = 0;
    for (auto _ : state) {
        BenchFolder folder("chain-bench");
        fill_owed(folder.file());
        Ledger ledger(till_options(folder.file()), clock, zone);
        const auto start = steady_clock::now();
        // The clock already runs here, so connecting to the server is part of the drain time.
        // Declared after the ledger it refers to, the sender is destroyed before it.
        ChainSender sender(sender_options(server, ++run), ledger, clock, nullptr);
        while (ledger.owed_summary().value().count > 0)
            std::this_thread::sleep_for(milliseconds(2));
        const double s = duration<double>(steady_clock::now() - start).count();
        times.push_back(s);
        state.SetIterationTime(s);
    }
    // An empty outbox alone doesn't prove arrival: after 3 runs the head office must hold 30,000
    // rows.
    const std::string held = server.query("SELECT count(*) FROM lanhe.receipts");
    if (held != std::to_string(OWED * run)) state.SkipWithError(("held " + held).c_str());
    state.counters["median_s"] = median(times);
    state.counters["max_s"] = *std::max_element(times.begin(), times.end());
    state.counters["rows_per_s"] = OWED / median(times);
}

void commit_to_head_office(benchmark::State& state) {
    test::PostgresServer server({.durable = true});
    BenchFolder folder("chain-bench");
    SystemClock clock;
    const SystemZone zone;
    Ledger ledger(till_options(folder.file()), clock, zone);
    // The wait for the first connection comes before the loop, so no receipt's time includes it.
    ChainSender sender(sender_options(server, 0), ledger, clock, nullptr);
    while (!sender.progress().reachable) std::this_thread::sleep_for(milliseconds(2));
    pqxx::connection watcher(server.connection());
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        LedgerReceipt receipt;
        receipt.amount = "12.50";
        receipt.match_code = std::to_string(1766302200 + ++i);
        receipt.key = receipt.match_code;
        receipt.arrived = clock.system_now();
        if (ledger.record(receipt).status != RecordStatus::recorded) {
            state.SkipWithError("the receipt was not recorded");
            return;
        }
        // Taken after record() returned, so the cost of the local commit is left out.
        const auto committed = steady_clock::now();
        // Polls without a pause, which keeps the error to about one query's round trip. The
        // transaction object ends with each pass, as a pqxx connection allows one at a time.
        for (;;) {
            pqxx::nontransaction look(watcher);
            if (!look.exec_params("SELECT 1 FROM lanhe.receipts WHERE match_code = $1",
                                  receipt.match_code)
                     .empty())
                break;
        }
        const double ms = duration<double, std::milli>(steady_clock::now() - committed).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = median(times);
    // With 200 samples the index is 0.99 * 199, cut to 197: the third largest time.
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

BENCHMARK(drain_owed)
    ->Name("chain_drain_10000_owed")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(commit_to_head_office)
    ->Name("chain_commit_to_head_office")
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe

BENCHMARK_MAIN();
