// The ledger in the program, on this machine's disk (a folder beside this program, never a
// RAM disk): start-up with 5,000 receipts today, from opening the file to every row in the
// window's list (offscreen); and the share of a receipt's path to its announcement that the
// ledger takes, from the notice handed to the list to the announcement asked for.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <thread>

#include "app/main_window.h"
#include "app/qt_window_view.h"
#include "app/tray.h"
#include "ledger_bench.h"
#include "monitor/receipt_rows.h"
#include "monitor/today_list.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;
using ledger_bench::BenchFolder;
using ledger_bench::ledger_options;
using ledger_bench::median;
using ledger_bench::percentile;

QApplication& application() {
    static int argc = 1;
    static char name[] = "lanhe_bench_program_ledger";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// As the program starts: the ledger opened with the program, today's list read on the
// start-up thread and carried to the window, timed until the last row is in the list.
void start_with_5000_today(benchmark::State& state) {
    application();
    BenchFolder folder("program-ledger-bench");
    ledger_bench::fill(folder.file(), 0);  // 5,000 receipts of today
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
        Ledger ledger(ledger_options(folder.file()), clock, zone);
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

ReceiptNotice notice(int i) {
    const std::string stamp = std::to_string(1766400000 + i);
    return parse_receipt(
        utf8_to_gbk("&lt;msg&gt;收款金额：￥12.50<br/>付款方留言：谢谢老板<br/>"
                    "&lt;url&gt;https://pay/?timestamp=" +
                    stamp + "&amp;x=1&lt;/url&gt;"));
}

void receipt_to_announcement(benchmark::State& state) {
    BenchFolder folder("program-ledger-bench");
    const SystemClock clock;
    const SystemZone zone;
    Ledger ledger(ledger_options(folder.file()), clock, zone);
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

BENCHMARK(start_with_5000_today)
    ->Name("program_start_5000_today")
    ->Iterations(bench::measured_count(10, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(receipt_to_announcement)
    ->Name("program_receipt_to_announcement")
    ->Iterations(bench::measured_count(500, 3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanhe

BENCHMARK_MAIN();
