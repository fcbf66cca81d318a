#pragma once
// What the ledger's benchmarks share: a folder on this machine's disk beside the benchmark
// (never a RAM disk), the ledger's options, a file filled with receipts, and the figures.
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_count.h"
#include "ledger/ledger.h"

namespace lanhe::ledger_bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(share * (values.size() - 1))];
}

// A fresh folder beside the executable, named `name` and this process, removed at the end.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& name)
        : path_(std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder() { std::filesystem::remove_all(path_); }
    std::string file() const { return (path_ / "receipts.sqlite3").string(); }

private:
    std::filesystem::path path_;
};

inline LedgerOptions ledger_options(const std::string& file) {
    return {file, std::chrono::minutes(0), std::chrono::milliseconds(1000)};
}

// One receipt a benchmark's file is filled with; the rest of its row is the same for all: 12.50
// with a remark, paid at 15:30 by the shop's one payer.
struct FillRow {
    std::string key;  // its match code too
    std::string day;  // YYYY-MM-DD
    int number = 0;
    long long arrived_utc_ms = 0;
    std::string user_name;
};

// Makes the ledger file with `options` and writes `count` receipts into it in one transaction,
// the i-th as `row(i)` gives it; `then` (SQL) runs in the same transaction after them.
inline void fill_rows(const LedgerOptions& options, int count,
                      const std::function<FillRow(int)>& row, const std::string& then = {}) {
    const SystemClock clock;
    const SystemZone zone;
    { Ledger made(options, clock, zone); }
    SQLite::Database db(options.path, SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    SQLite::Statement insert(
        db,
        "INSERT INTO receipts (dedup_key, business_day, number, amount, fen, time_text,"
        " remark, match_code, arrived_utc_ms, arrived_clock, user_name, nickname)"
        " VALUES (?, ?, ?, '12.50', 1250, '2026-12-21 15:30:00', '谢谢老板', ?, ?,"
        " '15:30:00', ?, '澜禾小店')");
    for (int i = 0; i < count; ++i) {
        const FillRow receipt = row(i);
        insert.bind(1, receipt.key.data(), static_cast<int>(receipt.key.size()));
        insert.bind(2, receipt.day);
        insert.bind(3, receipt.number);
        insert.bind(4, receipt.key);
        insert.bind(5, static_cast<int64_t>(receipt.arrived_utc_ms));
        insert.bind(6, receipt.user_name);
        insert.exec();
        insert.reset();
    }
    if (!then.empty()) db.exec(then);
    db.exec("COMMIT");
}

// Fills the file in one transaction: 5,000 receipts today, `history` spread over the year before.
inline void fill(const std::string& file, int history) {
    using namespace std::chrono;
    const Day today = business_day(SystemClock().system_now(), SystemZone(), minutes(0));
    fill_rows(ledger_options(file), 5000 + history, [&](int i) {
        const bool earlier = i >= 5000;
        const Day day = earlier ? Day{sys_days(today) - days(1 + i % 365)} : today;
        return FillRow{std::to_string(1766302200 + i), day_text(day), earlier ? 1 + i / 365 : 1 + i,
                       0, "@0123456789abcdef"};
    });
}

}  // namespace lanhe::ledger_bench
