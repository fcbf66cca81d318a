#pragma once
// What the ledger's benchmarks share: a folder on this machine's disk beside the benchmark
// (never a RAM disk), the ledger's options, a file filled with receipts, and the figures.
#include <unistd.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <filesystem>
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

// Fills the file in one transaction: 5,000 receipts today, `history` spread over the year before.
inline void fill(const std::string& file, int history) {
    using namespace std::chrono;
    const SystemClock clock;
    const SystemZone zone;
    { Ledger made(ledger_options(file), clock, zone); }
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    SQLite::Statement insert(
        db,
        "INSERT INTO receipts (dedup_key, business_day, number, amount, fen, time_text,"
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

}  // namespace lanhe::ledger_bench
