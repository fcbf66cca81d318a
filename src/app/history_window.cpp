/*
 * Shows the receipts, unwatched spans and daily sums of a range of days, or the head office's
 * figures for all shops, and exports or replays them. Every query goes through show_range, which
 * puts the dates in order, writes them back to the date edits and then takes one of two paths. The
 * till's own ledger is read at once on the window thread; the head office's figures are read by a
 * worker and come back as a queued call. The rows of the receipts table match entries_ one for
 * one, and replay finds its receipt by that.
 */
#include "history_window.h"

#include <QColor>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <utility>

#include "gbk_text.h"
#include "ledger/amount_fen.h"
#include "ledger/arrival_order.h"
#include "ledger/business_day.h"
#include "ledger/receipt_csv.h"
#include "monitor/today_list.h"
#include "shown_text.h"
#include "window_front.h"

namespace lanhe {
namespace {

// chrono's month and day are built from unsigned numbers, while QDate gives int.
Day day_of(QDate date) {
    return Day{std::chrono::year(date.year()), std::chrono::month(unsigned(date.month())),
               std::chrono::day(unsigned(date.day()))};
}

QDate date_of(Day day) {
    return QDate(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
}

// Only whole rows, one at a time and never edited by the user: a selection thus names one row, and
// the cells go on matching the data they were filled from.
QTableWidget* table(const QStringList& titles, QWidget* parent) {
    auto* list = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    list->setHorizontalHeaderLabels(titles);
    list->verticalHeader()->setVisible(false);
    list->verticalHeader()->setDefaultSectionSize(18);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setWordWrap(false);
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

QDateEdit* date_edit(QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// Each cell's text is its tip too, for a column narrower than what it holds.
void set_row(QTableWidget& list, int row, const QStringList& cells) {
    // Callers pass one cell for each column, empty ones included: a column left out would have no
    // item, and some callers use item(row, column) straight afterwards.
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(shown_line(cells[column]));
        item->setToolTip(plain_tip(cells[column]));
        // The table owns the item from here on and deletes the one it replaces.
        list.setItem(row, column, item);
    }
}

constexpr Qt::Alignment RIGHT = Qt::AlignRight | Qt::AlignVCenter;
// Columns of the receipts table, counted from 0 in the order of the constructor's titles: 日期 is 0,
// so 到账时间 is 3. A title put in before them shifts these numbers too.
constexpr int ARRIVAL_COLUMN = 3;
constexpr int AMOUNT_COLUMN = 4;
constexpr int REMARK_COLUMN = 5;
constexpr int WIDEST_REMARK = 320;

// The colour of a span of unwatched time among the receipts.
const QColor UNWATCHED_COLOUR(255, 222, 214);

// "10:02"
QString minutes_of(const Text& clock_text) {
    // A clock text "10:02:35" keeps its first five characters; a shorter one stays whole.
    return QString::fromLatin1(clock_text.substr(0, 5));
}

// "未监控 10:02–10:35 掉线", or "未监控 10:02起 掉线" while it lasts.
QString unwatched_text(const UnwatchedPeriod& period) {
    // The end's clock is read only when the period has an end.
    const QString span = period.end ? minutes_of(period.start_clock) + QStringLiteral("–") +
                                          minutes_of(period.end_clock)
                                    : minutes_of(period.start_clock) + QStringLiteral("起");
    return QStringLiteral("未监控 ") + span + QStringLiteral(" ") +
           qstring_from_text(period.cause_text);
}

// 今天, 昨天, 本月: each the days it spans, given today's business day.
using DaysOf = std::pair<QDate, QDate> (*)(QDate today);
// The lambdas capture nothing, so they convert to the plain function pointer DaysOf. Each title
// serves as the button's text and as its object name.
std::vector<std::pair<QString, DaysOf>> quick_ranges() {
    return {
        {QStringLiteral("今天"),
         [](QDate today) {
             return std::pair{today, today};
         }},
        {QStringLiteral("昨天"),
         [](QDate today) {
             return std::pair{today.addDays(-1), today.addDays(-1)};
         }},
        {QStringLiteral("本月"),
         [](QDate today) {
             // The range stops at today, not at the month's last day: on the 15th it runs from the
             // 1st to the 15th, on the 1st it is a single day.
             return std::pair{QDate(today.year(), today.month(), 1), today};
         }},
    };
}

// Takes whole fen, so that callers add up amounts exactly before they become text.
QString yuan(std::int64_t fen) {
    return QStringLiteral("￥") + QString::fromLatin1(fen_to_text(fen));
}

}  // namespace

// The widgets are made in the initialiser list, so each pointer is set before a signal is
// connected; as children of the window they are deleted with it. The tables stay empty until
// show_range runs.
HistoryWindow::HistoryWindow(Ledger& ledger, Replay replay, ChainFigures chain)
    : QWidget(nullptr, Qt::Window),
      ledger_(ledger),
      replay_(std::move(replay)),
      day_close_(ledger),
      from_(date_edit(this)),
      to_(date_edit(this)),
      receipts_(table({QStringLiteral("日期"), QStringLiteral("编号"), QStringLiteral("时间"),
                       QStringLiteral("到账时间"), QStringLiteral("金额"), QStringLiteral("留言"),
                       QStringLiteral("对码"), QStringLiteral("账户")},
                      this)),
      totals_(
          table({QStringLiteral("日期"), QStringLiteral("笔数"), QStringLiteral("合计")}, this)),
      status_(new QLabel(this)),
      replay_button_(new QPushButton(QStringLiteral("重播"), this)),
      show_button_(new QPushButton(QStringLiteral("查询"), this)),
      chain_(std::move(chain)),
      scope_(new QComboBox(this)),
      chain_table_(table({QStringLiteral("日期"), QStringLiteral("门店"), QStringLiteral("收银台"),
                          QStringLiteral("笔数"), QStringLiteral("合计"),
                          QStringLiteral("未监控分钟"), QStringLiteral("最后联系")},
                         this)) {
    setObjectName(QStringLiteral("收款记录"));
    setWindowTitle(QStringLiteral("收款记录"));
    // Its messages name files and the ledger's own errors: text, never markup.
    status_->setTextFormat(Qt::PlainText);
    resize(900, 480);
    auto* show_button = show_button_;
    scope_->addItem(QStringLiteral("本机"));
    // This entry gets index 1, which all_shops() tests for. Without chain_ there is no such entry
    // to choose, which keeps the worker from calling an empty function.
    if (chain_) scope_->addItem(QStringLiteral("全部门店"));
    scope_->setVisible(chain_ != nullptr);
    chain_table_->setVisible(false);
    auto* export_button = new QPushButton(QStringLiteral("导出CSV…"), this);
    auto* close_button = new QPushButton(QStringLiteral("日结"), this);
    close_button->setObjectName(QStringLiteral("日结"));
    // The date is read at the click, so a date just edited counts even before it has been queried.
    connect(close_button, &QPushButton::clicked, this,
            [this] { day_close_.open_day(from_->date()); });
    replay_button_->setEnabled(false);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("从"), this));
    range->addWidget(from_);
    range->addWidget(new QLabel(QStringLiteral("到"), this));
    range->addWidget(to_);
    range->addWidget(scope_);
    range->addWidget(show_button);
    for (const auto& [title, days] : quick_ranges()) {
        auto* quick = new QPushButton(title, this);
        quick->setObjectName(title);
        range->addWidget(quick);
        // Today is asked for at each click, so a window left open into the next business day uses
        // the new one. `days` is copied into the lambda because the list it comes from ends with
        // the loop.
        connect(quick, &QPushButton::clicked, this, [this, days = days] {
            const auto [from, to] = days(date_of(ledger_.today()));
            show_range(from, to);
        });
    }
    range->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(receipts_, 1);
    // Both tables share this row with equal stretch. show_chosen_scope hides one of them, and a
    // hidden widget takes no room, so the other fills the space.
    lists->addWidget(chain_table_, 1);
    lists->addWidget(totals_);
    totals_->setFixedWidth(240);
    auto* actions = new QHBoxLayout;
    actions->addWidget(status_, 1);
    actions->addWidget(replay_button_);
    actions->addWidget(close_button);
    actions->addWidget(export_button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addLayout(lists);
    layout->addLayout(actions);

    totals_->setColumnWidth(0, 80);
    totals_->setColumnWidth(1, 50);
    fit_columns();

    connect(show_button, &QPushButton::clicked, this,
            [this] { show_range(from_->date(), to_->date()); });
    // Connected after the entries are added: the first addItem moves the current index from -1 to
    // 0, which would otherwise run a query in the middle of construction.
    connect(scope_, &QComboBox::currentIndexChanged, this, [this] { show_chosen_scope(); });
    connect(export_button, &QPushButton::clicked, this, &HistoryWindow::choose_export_file);
    connect(replay_button_, &QPushButton::clicked, this, &HistoryWindow::replay_selected);
    // A selected span of unwatched time enables the button too; replay_selected turns it away.
    connect(receipts_, &QTableWidget::itemSelectionChanged, this,
            [this] { replay_button_->setEnabled(!receipts_->selectedRanges().isEmpty()); });
}

// chain_reader_, declared last, is destroyed first: a read still running is waited for while
// chain_ and the other members it uses are alive. The child widgets go later still, with the
// QWidget base.
HistoryWindow::~HistoryWindow() = default;

bool HistoryWindow::all_shops() const {
    return scope_->currentIndex() == 1;
}

// Swaps the tables, then queries the dates now in the edits for the new scope. Replay is hidden
// for all shops because those rows are sums, with no single receipt to speak.
void HistoryWindow::show_chosen_scope() {
    receipts_->setVisible(!all_shops());
    totals_->setVisible(!all_shops());
    chain_table_->setVisible(all_shops());
    replay_button_->setVisible(!all_shops());
    show_range(from_->date(), to_->date());
}

// The network may be slow: the window goes on while a worker reads, and takes the figures
// when they come (Qt drops them when the window is gone first).
void HistoryWindow::read_chain_figures(Day from, Day to) {
    // One reader at a time: the earlier worker has ended before its thread object is replaced.
    if (chain_reader_.joinable()) chain_reader_.join();
    // Both stay disabled until show_chain_figures runs, so neither can start a second read
    // meanwhile.
    show_button_->setEnabled(false);
    scope_->setEnabled(false);
    status_->setText(QStringLiteral("正在读取总部数据……"));
    // The dates are captured by value, since this method returns while the worker is still
    // reading.
    chain_reader_ = std::jthread([this, from, to] {
        auto figures = chain_(from, to);
        // Widgets may be touched only on the window thread, so the result is moved into a call
        // queued there.
        QMetaObject::invokeMethod(
            this, [this, figures = std::move(figures)] { show_chain_figures(figures); },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::show_chain_figures(const ChainReportOutcome& figures) {
    // Enabled before the result is looked at, so that a failed read can be tried again.
    show_button_->setEnabled(true);
    scope_->setEnabled(true);
    // On failure the earlier rows and chain_shown_ both stay, so an export still writes what the
    // table shows.
    if (!figures.ok()) {
        status_->setText(qstring_from_text(figures.error()));
        return;
    }
    chain_shown_ = figures.value();
    chain_table_->setRowCount(0);
    chain_table_->setRowCount(static_cast<int>(chain_shown_.size()));
    std::int64_t count = 0;
    std::int64_t fen = 0;
    for (int row = 0; row < chain_table_->rowCount(); ++row) {
        const ChainReportRow& r = chain_shown_[static_cast<std::size_t>(row)];
        set_row(*chain_table_, row,
                {QString::fromLatin1(day_text(r.day)), qstring_from_text(r.shop),
                 qstring_from_text(r.till), QString::number(r.count), yuan(r.fen),
                 QString::number(r.unwatched_minutes), qstring_from_text(r.last_seen)});
        count += r.count;
        fen += r.fen;
    }
    status_->setText(QStringLiteral("全部门店共%1笔，合计%2").arg(count).arg(yuan(fen)));
}

// The scope stays as last chosen: with 全部门店 this asks for the head office's figures, which arrive
// later, instead of the ledger's receipts.
void HistoryWindow::open_today() {
    const QDate today = date_of(ledger_.today());
    from_->setDate(today);
    to_->setDate(today);
    show_range(today, today);
    bring_to_front(*this);
}

void HistoryWindow::show_range(QDate from, QDate to) {
    // Days given the wrong way round are accepted: from the 12th to the 9th becomes the 9th to the
    // 12th, and the edits show it, which export and 日结 read later.
    if (to < from) std::swap(from, to);
    from_->setDate(from);
    to_->setDate(to);
    if (all_shops()) return read_chain_figures(day_of(from), day_of(to));
    const auto receipts = ledger_.receipts_between(day_of(from), day_of(to));
    const auto totals = ledger_.totals_between(day_of(from), day_of(to));
    const auto periods = ledger_.unwatched_between(day_of(from), day_of(to));
    // A list that could not be read is shown empty, so that rows of an earlier range do not stand
    // under the new dates.
    show_receipts(receipts.ok() ? receipts.value() : std::vector<LedgerReceipt>{},
                  periods.ok() ? periods.value() : std::vector<UnwatchedPeriod>{});
    show_totals(totals.ok() ? totals.value() : std::vector<DayTotal>{});
    // Must come after show_totals, which writes the sums to the same status line and would cover
    // the error. When both reads fail, the receipts' error is the one told.
    if (!receipts.ok() || !totals.ok())
        status_->setText(qstring_from_text(receipts.ok() ? totals.error() : receipts.error()));
}

void HistoryWindow::show_receipts(const std::vector<LedgerReceipt>& receipts,
                                  const std::vector<UnwatchedPeriod>& periods) {
    // Copies are kept because entries_ points into these two vectors: whoever changes either must
    // rebuild entries_ at once, as here.
    shown_ = receipts;
    periods_ = periods;
    entries_ = arrival_order(shown_, periods_);
    // Going through 0 rows drops the old selection, which could otherwise pass to a different
    // receipt on the same row.
    receipts_->setRowCount(0);
    receipts_->setRowCount(static_cast<int>(entries_.size()));
    for (int row = 0; row < receipts_->rowCount(); ++row) {
        const LedgerEntry& entry = entries_[static_cast<std::size_t>(row)];
        // An entry is either a span or a receipt; without a period, its receipt pointer is used
        // unchecked below.
        if (entry.period) {
            show_period(row, *entry.period);
            continue;
        }
        const LedgerReceipt& r = *entry.receipt;
        set_row(*receipts_, row,
                {QString::fromLatin1(day_text(r.day)), QString::number(r.number),
                 qstring_from_text(r.time_text),
                 QString::fromLatin1(local_clock_text(r.arrived, ledger_.zone())),
                 qstring_from_text(r.amount), qstring_from_text(remark_cell(r)),
                 qstring_from_text(r.match_code), qstring_from_text(r.nickname)});
        receipts_->item(row, AMOUNT_COLUMN)->setTextAlignment(RIGHT);
    }
    fit_columns();
    replay_button_->setEnabled(false);
}

void HistoryWindow::show_period(int row, const UnwatchedPeriod& period) {
    // The empty strings give all eight columns an item, which the loop below needs to colour the
    // whole row. The start stands under the arrival time and the description under the remark.
    set_row(*receipts_, row,
            {QString::fromLatin1(day_text(period.day)), QString(), QString(),
             QString::fromLatin1(period.start_clock), QString(), unwatched_text(period), QString(),
             QString()});
    for (int column = 0; column < receipts_->columnCount(); ++column)
        receipts_->item(row, column)->setBackground(UNWATCHED_COLOUR);
}

// Every column as wide as what it shows (a long remark's at most WIDEST_REMARK: its tip shows
// it whole), and the arrival's title naming the zone of its times.
void HistoryWindow::fit_columns() {
    // Worked out at each call, so the title follows a zone whose offset changes. It is set before
    // the columns are sized because the header's width counts too.
    const auto offset = ledger_.zone().offset_at(std::chrono::system_clock::now());
    receipts_->horizontalHeaderItem(ARRIVAL_COLUMN)
        ->setText(QStringLiteral("到账时间（") + QString::fromStdString(utc_offset_text(offset)) +
                  QStringLiteral("）"));
    receipts_->resizeColumnsToContents();
    if (receipts_->columnWidth(REMARK_COLUMN) > WIDEST_REMARK)
        receipts_->setColumnWidth(REMARK_COLUMN, WIDEST_REMARK);
}

// Also writes the status line: days of 3 receipts for 1250 fen and 2 for 750 fen give 5 receipts
// and 2000 fen. No days give zero for both.
void HistoryWindow::show_totals(const std::vector<DayTotal>& totals) {
    int count = 0;
    std::int64_t fen = 0;
    totals_->setRowCount(0);
    totals_->setRowCount(static_cast<int>(totals.size()));
    for (int row = 0; row < totals_->rowCount(); ++row) {
        const DayTotal& total = totals[static_cast<std::size_t>(row)];
        set_row(*totals_, row,
                {QString::fromLatin1(day_text(total.day)), QString::number(total.count),
                 yuan(total.fen)});
        totals_->item(row, 1)->setTextAlignment(RIGHT);
        totals_->item(row, 2)->setTextAlignment(RIGHT);
        count += total.count;
        fen += total.fen;
    }
    status_->setText(QStringLiteral("共%1笔，合计%2").arg(count).arg(yuan(fen)));
}

// For all shops it writes the rows last received, without a new read. For this till it reads the
// ledger again for the dates in the edits, which may differ from the rows on show.
bool HistoryWindow::export_to(const std::string& file) {
    if (all_shops()) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (out) write_chain_report_csv(chain_shown_, out);
        // Closed before the result is judged: buffered data may fail to reach the disk only now,
        // and the stream's state then decides both the message and the return value.
        if (out) out.close();
        status_->setText(out ? QStringLiteral("已导出%1行到 %2")
                                   .arg(chain_shown_.size())
                                   .arg(QFile::decodeName(QByteArray::fromStdString(file)))
                             : QStringLiteral("无法写入 ") +
                                   QFile::decodeName(QByteArray::fromStdString(file)));
        return static_cast<bool>(out);
    }
    const auto receipts = ledger_.receipts_between(day_of(from_->date()), day_of(to_->date()));
    if (!receipts.ok()) {
        status_->setText(qstring_from_text(receipts.error()));
        return false;
    }
    // Spans that cannot be read do not stop the export: the receipts are written without them.
    const auto periods = ledger_.unwatched_between(day_of(from_->date()), day_of(to_->date()));
    const std::vector<UnwatchedPeriod> none;
    const auto written = export_receipts_csv(
        {receipts.value(), periods.ok() ? periods.value() : none, ledger_.zone()}, file, std::cout);
    const QString name = QFile::decodeName(QByteArray::fromStdString(file));
    if (!written.ok()) {
        status_->setText(QStringLiteral("无法写入 ") + name + QStringLiteral("：") +
                         qstring_from_text(written.error()));
        return false;
    }
    // The name goes in last, so that a "%1" within it is not taken for a placeholder.
    status_->setText(QStringLiteral("已导出%1笔到 %2").arg(written.value()).arg(name));
    // Failures have returned above, so they leave the next dialog's folder as it was.
    export_folder_.chosen(name);
    return true;
}

bool HistoryWindow::replay_selected() {
    const QList<QTableWidgetSelectionRange> ranges = receipts_->selectedRanges();
    // Also false when the window was given no replay function.
    if (ranges.isEmpty() || !replay_) return false;
    // Single selection allows one row, so the first range's top row is the one, and it indexes
    // entries_ directly.
    const auto row = static_cast<std::size_t>(ranges.front().topRow());
    if (row >= entries_.size() || !entries_[row].receipt)
        return false;  // a span of unwatched time has nothing to say
    replay_(entries_[row].receipt->amount);
    return true;
}

void HistoryWindow::choose_export_file() {
    // ISO dates keep slashes out of the proposed file name.
    const QString name = QStringLiteral("收款记录-%1至%2.csv")
                             .arg(from_->date().toString(Qt::ISODate))
                             .arg(to_->date().toString(Qt::ISODate));
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("导出收款记录"),
                                     export_folder_.proposal(name), QStringLiteral("CSV (*.csv)"));
    // An empty name means the dialog was cancelled. encodeName gives the file-system encoding that
    // export_to expects and decodes again for its messages.
    if (!file.isEmpty()) export_to(QFile::encodeName(file).toStdString());
}

}  // namespace lanhe
