// The service's texts in every control that shows them: as plain text, never as markup (a
// picture tag taken as markup made the window read /dev/zero as a picture, and a bold tag
// restyled the status line), and without control, direction or invisible characters.
#include <gtest/gtest.h>

#include <QDate>
#include <QTextDocument>
#include <functional>
#include <memory>

#include "history_window.h"
#include "main_window.h"
#include "qt_window_view.h"
#include "shown_text.h"
#include "support/fake_clock.h"
#include "support/qt_application.h"
#include "support/temp_ledger.h"
#include "text/encoding.h"
#include "tray.h"

namespace lanhe {
namespace {

using testing::process_events_until;

// What a notice may carry, and what of it the window shows.
const QString HOSTILE =
    QStringLiteral("<img src=/dev/zero><b>粗</b> &amp; \x1b[31m\a\x7f\u0085\u202Eok\u200B\uFEFF");
const QString SHOWN = QStringLiteral("<img src=/dev/zero><b>粗</b> &amp; [31mok");

// A tip as the tool tip shows it: taken as markup when it looks like markup, as Qt takes it.
QString tip_as_shown(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

void expect_plain(const QLabel& label, const QString& shown) {
    EXPECT_EQ(label.textFormat(), Qt::PlainText) << label.objectName().toStdString();
    EXPECT_EQ(label.accessibleDescription(), shown) << label.objectName().toStdString();
}

class PlainTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qt_application();
        window_ = std::make_unique<MainWindow>();
        tray_ = std::make_unique<Tray>(*window_, [] {});
        view_ = std::make_unique<QtWindowView>(*window_, *tray_);
        window_->show();
        ASSERT_TRUE(process_events_until([&] { return window_->isVisible(); }));
        window_->set_outer_width(730);
    }

    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<QtWindowView> view_;
};

TEST_F(PlainTextTest, EveryLabelOfTheWindowShowsTheTextAsItIs) {
    struct Case {
        const char* control;
        std::function<void(const QString&)> show;
        std::function<QLabel&()> label;
    };
    const Case cases[] = {
        {"status line", [&](const QString& t) { window_->show_status(t); },
         [&]() -> QLabel& { return window_->status_line(); }},
        {"label", [&](const QString& t) { window_->show_label(t); },
         [&]() -> QLabel& { return window_->label(); }},
        {"ledger summary", [&](const QString& t) { window_->show_ledger_summary(t); },
         [&]() -> QLabel& { return window_->ledger_summary(); }},
        {"ledger warning", [&](const QString& t) { window_->show_ledger_warning(t); },
         [&]() -> QLabel& { return window_->ledger_warning(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        c.show(QStringLiteral("请扫描新的二维码 ") + HOSTILE);
        expect_plain(c.label(), QStringLiteral("请扫描新的二维码 ") + SHOWN);
    }
    // The status line's tip and the warning's tip show the whole text, as text.
    EXPECT_EQ(tip_as_shown(window_->status_line().toolTip()),
              QStringLiteral("请扫描新的二维码 ") + SHOWN);
    EXPECT_EQ(tip_as_shown(window_->ledger_warning().toolTip()),
              QStringLiteral("请扫描新的二维码 ") + SHOWN);
    // Without a picture the picture box says what the status line says.
    expect_plain(window_->picture_box(), QStringLiteral("请扫描新的二维码 ") + SHOWN);
    // The window is drawn with them as text: nothing is read as a picture.
    EXPECT_FALSE(window_->grab().isNull());
}

// From the worker threads' side, as GBK texts: the label (标签1, the notice's summary), the
// list with its 留言 and 对码 tips, the status line with the tray icon's tip, and the caption.
TEST_F(PlainTextTest, TheNoticesTextsFromTheMonitorShowAsTheyAre) {
    const Text hostile = gbk("<img src=/dev/zero><b>粗</b>&amp;\x1b[2J\a\x7f");
    const QString shown = QStringLiteral("<img src=/dev/zero><b>粗</b>&amp;[2J");
    view_->set_label(hostile);
    view_->append_row({"1", "12.50", "2026-12-21 09:30:00", hostile, hostile});
    view_->set_status(gbk("登录被拒绝：") + hostile, false);
    view_->set_caption(gbk("亲爱的") + hostile);
    QCoreApplication::processEvents();

    expect_plain(window_->label(), shown);
    for (int column : {3, 4}) {
        const QTableWidgetItem* cell = window_->list().item(0, column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(), shown);
        EXPECT_EQ(tip_as_shown(cell->toolTip()), shown);
    }
    expect_plain(window_->status_line(), QStringLiteral("登录被拒绝：") + shown);
    EXPECT_EQ(tip_as_shown(tray_->icon().toolTip()),
              QStringLiteral("澜禾微信收款监控：登录被拒绝：") + shown);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("亲爱的") + shown);
}

TEST(ShownLine, KeepsTextAndTakesOutWhatWouldChangeTheLine) {
    EXPECT_EQ(shown_line(HOSTILE), SHOWN);
    EXPECT_EQ(shown_line(QStringLiteral("a\tb")), QStringLiteral("a\tb"));
    EXPECT_EQ(plain_tip({}), QString());
    // A text that cannot be taken as markup goes as it is.
    EXPECT_EQ(plain_tip(QStringLiteral("收款 > 0  元\a")), QStringLiteral("收款 > 0  元"));
    // A text with an ampersand alone still shows it, not an entity.
    EXPECT_EQ(tip_as_shown(plain_tip(QStringLiteral("A&B  \"c\""))), QStringLiteral("A&B  \"c\""));
}

// The history window's receipts and its messages, on a real ledger file.
TEST(HistoryPlainText, ReceiptsAndMessagesShowAsText) {
    testing::qt_application();
    testing::FakeClock clock;
    testing::TempLedger ledger{clock};
    LedgerReceipt receipt;
    receipt.amount = "12.50";
    receipt.time_text = "2023-11-15 06:00:00";
    receipt.remark = gbk("<img src=/dev/zero><b>粗</b>\x1b[2J");
    receipt.match_code = "<b>1</b>";
    receipt.key = receipt_key({.account = "1",
                               .stamp = {},
                               .openid = {},
                               .amount = {},
                               .order_number = receipt.match_code,
                               .content = {}});
    receipt.arrived = clock.system_now();
    receipt.nickname = gbk("<i>店</i>\a");
    ASSERT_EQ(ledger->record(receipt).status, RecordStatus::recorded);
    HistoryWindow window(*ledger, [](const Text&) {});
    window.show_range(QDate(2023, 11, 15), QDate(2023, 11, 15));  // the fake clock's day
    QTableWidget& list = window.receipts();
    ASSERT_EQ(list.rowCount(), 1);
    QStringList cells;
    for (int column = 0; column < list.columnCount(); ++column)
        cells.push_back(list.item(0, column)->text());
    EXPECT_TRUE(cells.contains(QStringLiteral("<img src=/dev/zero><b>粗</b>[2J")))
        << cells.join('|').toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("<b>1</b>")));
    EXPECT_TRUE(cells.contains(QStringLiteral("<i>店</i>")));
    EXPECT_EQ(window.status().textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace lanhe
