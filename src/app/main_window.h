#pragma once
// The main window: the picture box of the login layout and, uncovered when the window is
// widened after login, the label, the check box and the receipt list of the monitoring layout,
// with the ledger's count and sum of today, its warning and the history button under the list.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/audio_output.h"
#include "text/types.h"

namespace lanhe {

// The player that speaks the announcements. It needs nothing on screen; the object is named
// 媒体播放1, as the window's other controls carry names of their own.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit MediaPlayer(QObject* parent);

    void set_output(std::shared_ptr<AudioOutput> output) { output_ = std::move(output); }
    const std::shared_ptr<AudioOutput>& output() const { return output_; }

private:
    std::shared_ptr<AudioOutput> output_;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Outer size of the login layout; the login thread widens it for monitoring.
    static constexpr QSize LOGIN_SIZE{234, 258};
    // The outer width of the monitoring layout, its size at sign-in; from there the shop may
    // make it larger (the list grows) or maximise it.
    static constexpr int MONITORING_WIDTH = 730;
    // The status line's height when its text takes one line.
    static constexpr int STATUS_HEIGHT = 17;

    MainWindow();

    // The window's size including its frame; the client area takes what the frame leaves.
    void set_outer_width(int width);
    QSize outer_size() const;
    // The outer size the shop last gave the monitoring layout: taken at sign-in instead of
    // the design's when it is larger and fits the screen.
    void remember_size(QSize outer);

    // Shows a picture (any format Qt decodes) fitted into 图片框1, keeping its proportions;
    // empty or undecodable bytes clear the box.
    void show_picture(const Bytes& picture);

    // Appends a row to 超级列表框1 with the column alignments of the list and scrolls to it.
    void append_row(const QStringList& cells);
    // Many rows at once, laid out once.
    void append_rows(const QList<QStringList>& rows);
    void clear_rows();
    // The amount of the row selected in the list, or of its last row; empty when none.
    QString selected_amount() const;
    QString last_amount() const;

    // The ledger's count and sum of today, and its warning (red; empty hides it).
    void show_ledger_summary(const QString& text);
    void show_ledger_warning(const QString& text);
    // 标签1's text.
    void show_label(const QString& text);
    // The status line 标签4 across the top of the window, and the message that the picture box
    // shows while it holds no picture (why there is no QR code).
    void show_status(const QString& text);

    QLabel& picture_box() { return *picture_box_; }
    QLabel& label() { return *label_; }
    QCheckBox& voice_check_box() { return *check_box_; }
    QTableWidget& list() { return *list_; }
    QLabel& ledger_summary() { return *summary_; }
    QLabel& ledger_warning() { return *warning_; }
    QLabel& status_line() { return *status_; }
    QPushButton& history_button() { return *history_button_; }
    // "重播此笔" in the list's context menu.
    QAction& replay_action() { return *replay_action_; }
    MediaPlayer& media_player() { return *media_player_; }

    // The user asks to close the window (caption button, Alt+F4): it is only hidden, and the
    // program goes on in the tray. Without a system tray (GNOME's default session has none)
    // nothing would bring a hidden window back, so it is minimised instead, and the first
    // time the window says why.
    void handle_close_request(QCloseEvent& event);
    // Whether the desktop has a system tray; asked at every close, as a tray may come or go.
    // The desktop's own answer unless set.
    void set_tray_check(std::function<bool()> tray_available);
    // The note shown at the first close without a tray; null until then.
    QMessageBox* no_tray_notice() const { return no_tray_notice_.get(); }

signals:
    // Once, when the window is first on screen.
    void created();
    // The shop gave the monitoring layout a new outer size (not maximised).
    void resized(QSize outer);
    // Rows were added to the list, or it was emptied (a new business day).
    void rows_appended(const QList<QStringList>& rows);
    void rows_cleared();
    // The history button was pressed.
    void history_requested();
    // The user asks for a listed receipt's announcement again.
    void replay_requested(const QString& amount);

protected:
    void closeEvent(QCloseEvent* event) override { handle_close_request(*event); }
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build_list();
    void add_cells(int row, const QStringList& cells);
    void scroll_to_end();
    void fit_to_outer_size();
    void centre_on_screen();
    void keep_inside_screen();
    void say_why_minimised();
    void fit_status();
    void lay_out();
    void allow_maximising();
    bool fits_screen(QSize outer) const;

    QSize outer_size_ = LOGIN_SIZE;
    QSize frame_{0, 0};  // what the window manager's frame adds to the client area
    bool frame_known_ = false;
    bool monitoring_ = false;  // widened after sign-in: resizable from then on
    QSize remembered_size_;
    bool created_ = false;
    bool scroll_pending_ = false;
    QLabel* picture_box_;
    MediaPlayer* media_player_;
    QLabel* label_;
    QCheckBox* check_box_;
    QTableWidget* list_;
    QLabel* summary_;
    QLabel* warning_;
    QPushButton* history_button_;
    QAction* replay_action_;
    std::function<bool()> tray_available_;
    // A window of its own, so that it stays on screen while the main window is minimised.
    std::unique_ptr<QMessageBox> no_tray_notice_;
    QLabel* status_;
    QString status_text_;
    // What the status line takes beyond its one line, and the window's outer height with it.
    int status_extra_ = 0;
};

}  // namespace lanhe
