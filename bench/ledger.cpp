// The receipt ledger on this machine's disk (a folder beside this program, never a RAM disk):
// the commit of one receipt (write-ahead journal synced in full), which lies on the path of
// every receipt to its announcement; and the core of start-up with 5,000 receipts today
// (opening and checking the file, reading today's list), alone and beside a year of history.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "ledger/ledger.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(share * (values.size() - 1))];
}

// A fresh folder beside the executable, removed at the end.
class BenchFolder {
public:
    BenchFolder()
        : path_(fs::read_symlink("/proc/self/exe").parent_path() /
                ("ledger-bench-" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchFolder() { fs::remove_all(path_); }
    std::string file() const { return (path_ / "receipts.sqlite3").string(); }

private:
    fs::path path_;
};

LedgerReceipt receipt(int i, system_clock::time_point arrived)
{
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

void record_one(benchmark::State& state)
{
    BenchFolder folder;
    const SystemClock clock;
    const SystemZone zone;
    Ledger ledger({folder.file(), minutes(0), milliseconds(1000)}, clock, zone);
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

// Fills the file in one transaction: 5,000 receipts today, `history` spread over the year before.
void fill(const std::string& file, int history)
{
    const SystemClock clock;
    const SystemZone zone;
    { Ledger made({file, minutes(0), milliseconds(1000)}, clock, zone); }
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    SQLite::Statement insert(
        db, "INSERT INTO receipts (dedup_key, business_day, number, amount, fen, time_text,"
            " remark, match_code, arrived_utc_ms, arrived_clock, user_name, nickname)"
            " VALUES (?, ?, ?, '12.50', 1250, '2026-12-21 15:30:00', '谢谢老板', ?, 0,"
            " '15:30:00', '@0123456789abcdef', '澜禾小店')");
    const Day today = business_day(clock.system_now(), zone, minutes(0));
    for (int i = 0; i < 5000 + history; ++i) {
        const bool earlier = i >= 5000;
        const Day day = earlier ? Day{sys_days(today) - days(1 + i % 365)} : today;
        const std::string key = std::to_string(1766302200 + i);
        insert.bind(1, key.data(), static_cast<int>(key.size()));
        insert.bind(2, day_text(day));
        insert.bind(3, earlier ? 1 + i / 365 : 1 + i);
        insert.bind(4, key);
        insert.exec();
        insert.reset();
    }
    db.exec("COMMIT");
}

void start_with_5000_today(benchmark::State& state)
{
    BenchFolder folder;
    fill(folder.file(), static_cast<int>(state.range(0)));
    const SystemClock clock;
    const SystemZone zone;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = steady_clock::now();
        Ledger ledger({folder.file(), minutes(0), milliseconds(1000)}, clock, zone);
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

BENCHMARK(record_one)->Name("ledger_record")->Iterations(500)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(start_with_5000_today)->Name("ledger_start_5000_today")->Arg(0)->Arg(100000)
    ->ArgName("history")->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe

BENCHMARK_MAIN();
