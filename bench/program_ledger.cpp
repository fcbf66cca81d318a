// The ledger in the program, on this machine's disk (a folder beside this program, never a
// RAM disk): start-up with 5,000 receipts today, from opening the file to every row in the
// window's list (offscreen); and the share of a receipt's path to its announcement that the
// ledger takes, from the notice handed to the list to the announcement asked for.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "app/main_window.h"
#include "app/qt_window_view.h"
#include "app/tray.h"
#include "ledger/ledger.h"
#include "monitor/receipt_rows.h"
#include "monitor/today_list.h"
#include "text/encoding.h"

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

class BenchFolder {
public:
    BenchFolder()
        : path_(fs::read_symlink("/proc/self/exe").parent_path() /
                ("program-ledger-bench-" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchFolder() { fs::remove_all(path_); }
    std::string file() const { return (path_ / "receipts.sqlite3").string(); }

private:
    fs::path path_;
};

LedgerOptions options(const std::string& file)
{
    return {file, minutes(0), milliseconds(1000)};
}

// 5,000 receipts of today, in one transaction.
void fill_today(const std::string& file)
{
    const SystemClock clock;
    const SystemZone zone;
    { Ledger made(options(file), clock, zone); }
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    SQLite::Statement insert(
        db, "INSERT INTO receipts (dedup_key, business_day, number, amount, fen, time_text,"
            " remark, match_code, arrived_utc_ms, arrived_clock, user_name, nickname)"
            " VALUES (?, ?, ?, '12.50', 1250, '2026-12-21 15:30:00', '谢谢老板', ?, 0,"
            " '15:30:00', '@0123456789abcdef', '澜禾小店')");
    const Day today = business_day(clock.system_now(), zone, minutes(0));
    for (int i = 0; i < 5000; ++i) {
        const std::string key = std::to_string(1766302200 + i);
        insert.bind(1, key.data(), static_cast<int>(key.size()));
        insert.bind(2, day_text(today));
        insert.bind(3, 1 + i);
        insert.bind(4, key);
        insert.exec();
        insert.reset();
    }
    db.exec("COMMIT");
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "lanhe_bench_program_ledger";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// As the program starts: the ledger opened with the program, today's list read on the
// start-up thread and carried to the window, timed until the last row is in the list.
void start_with_5000_today(benchmark::State& state)
{
    application();
    BenchFolder folder;
    fill_today(folder.file());
    const SystemClock clock;
    const SystemZone zone;
    std::vector<double> times;
    for (auto _ : state) {
        MainWindow window;
        Tray tray(window, {});
        QtWindowView view(window, tray);
        window.show();
        QCoreApplication::processEvents();
        const auto start = steady_clock::now();
        Ledger ledger(options(folder.file()), clock, zone);
        std::thread([&] { show_today(ledger, view); }).detach();
        while (window.list().rowCount() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double ms = duration<double, std::milli>(steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
        QCoreApplication::processEvents();
    }
    state.counters["median_ms"] = median(times);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

// A window that takes everything at once: what is timed is the ledger's part.
class QuietWindow final : public WindowView {
public:
    void set_caption(const Text&) override {}
    void set_width(int) override {}
    void set_picture(const Bytes&) override {}
    void set_label(const Text&) override {}
    void append_row(const std::vector<Text>&) override {}
    void append_rows(const std::vector<std::vector<Text>>&) override {}
    void clear_rows() override {}
    void set_ledger_summary(const Text&) override {}
    void set_ledger_warning(const Text&) override {}
    void set_status(const Text&, bool) override {}
    bool voice_reminder_ticked() override { return true; }
    void remove_tray_icon() override {}
};

ReceiptNotice notice(int i)
{
    const std::string stamp = std::to_string(1766400000 + i);
    return parse_receipt(utf8_to_gbk("&lt;msg&gt;收款金额：￥12.50<br/>付款方留言：谢谢老板<br/>"
                                     "&lt;url&gt;https://pay/?timestamp=" + stamp +
                                     "&amp;x=1&lt;/url&gt;"));
}

void receipt_to_announcement(benchmark::State& state)
{
    BenchFolder folder;
    const SystemClock clock;
    const SystemZone zone;
    Ledger ledger(options(folder.file()), clock, zone);
    QuietWindow window;
    ReceiptRows rows(ledger, clock, {"@0123456789abcdef", utf8_to_gbk("澜禾小店")});
    steady_clock::time_point asked;
    const Announcer announce = [&](const Text&, int) { asked = steady_clock::now(); };
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        const ReceiptNotice next = notice(i++);
        const auto start = steady_clock::now();
        if (!add_receipt_row(next, rows, window, announce) || ledger.pending_count() > 0) {
            state.SkipWithError("the receipt was not listed and kept");
            return;
        }
        const double ms = duration<double, std::milli>(asked - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = median(times);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
}

BENCHMARK(start_with_5000_today)->Name("program_start_5000_today")->Iterations(10)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(receipt_to_announcement)->Name("program_receipt_to_announcement")->Iterations(500)
    ->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe

BENCHMARK_MAIN();
