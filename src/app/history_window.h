#pragma once
// The history window "收款记录": the receipts of a day or a range of days from the ledger,
// among them the spans in which nothing watched (a row of their own colour), each day's count
// and sum of receipts, the export as CSV and a selected receipt's announcement again. A
// receipt shows the time of payment the list shows, and beside it its arrival in local time
// (the column's title names the zone); 今天, 昨天 and 本月 choose those days at once. A till of
// a chain may choose "全部门店" instead of "本机": the head office's figures of every shop and
// till, by day, read on a worker thread as they come over the network.
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chain/chain_report.h"
#include "day_close_window.h"
#include "dialog_folder.h"
#include "ledger/arrival_order.h"
#include "ledger/ledger.h"

namespace lanhe {

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // Speaks a receipt's announcement again (on a thread of its own: speaking waits on the
    // network).
    using Replay = std::function<void(const Text& amount)>;
    // The head office's figures of the business days `from` to `to`; runs on a worker thread.
    using ChainFigures = std::function<ChainReportOutcome(Day from, Day to)>;

    // The ledger outlives the window. Without `chain` (a till of no chain) there is no choice
    // of "全部门店".
    HistoryWindow(Ledger& ledger, Replay replay, ChainFigures chain = {});
    ~HistoryWindow() override;

    // Shows today's receipts and brings the window up.
    void open_today();
    // Reads the business days `from` to `to` from the ledger into the tables; a ledger that
    // cannot be read is told in the status line.
    void show_range(QDate from, QDate to);
    // Writes the receipts of the chosen days as CSV to `file` (file-system encoding); false,
    // with the reason in the status line, when they could not be read or written.
    bool export_to(const std::string& file);
    // Speaks the selected receipt again; false when none is selected.
    bool replay_selected();

    QDateEdit& from_edit() { return *from_; }
    QDateEdit& to_edit() { return *to_; }
    QTableWidget& receipts() { return *receipts_; }
    QTableWidget& totals() { return *totals_; }
    // 日结 of the first day shown.
    DayCloseWindow& day_close() { return day_close_; }
    // Where the export's file dialog opens.
    const DialogFolder& export_folder() const { return export_folder_; }
    QComboBox& scope() { return *scope_; }
    QTableWidget& chain_figures() { return *chain_table_; }
    QLabel& status() { return *status_; }

private:
    void show_receipts(const std::vector<LedgerReceipt>& receipts,
                       const std::vector<UnwatchedPeriod>& periods);
    void show_period(int row, const UnwatchedPeriod& period);
    void show_totals(const std::vector<DayTotal>& totals);
    void fit_columns();
    void choose_export_file();
    bool all_shops() const;
    void show_chosen_scope();
    void read_chain_figures(Day from, Day to);
    void show_chain_figures(const ChainReportOutcome& figures);

    Ledger& ledger_;
    Replay replay_;
    DialogFolder export_folder_;
    DayCloseWindow day_close_;
    std::vector<LedgerReceipt> shown_;
    std::vector<UnwatchedPeriod> periods_;
    // What each row shows, pointing into shown_ and periods_.
    std::vector<LedgerEntry> entries_;
    QDateEdit* from_;
    QDateEdit* to_;
    QTableWidget* receipts_;
    QTableWidget* totals_;
    QLabel* status_;
    QPushButton* replay_button_;
    QPushButton* show_button_;
    ChainFigures chain_;
    std::vector<ChainReportRow> chain_shown_;
    QComboBox* scope_;
    QTableWidget* chain_table_;
    std::jthread chain_reader_;  // last: joined before what it reports to goes
};

}  // namespace lanhe
