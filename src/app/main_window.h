#pragma once
// The main window: the picture box of the login layout and, uncovered when the window is
// widened after login, the label, the check box and the receipt list of the monitoring layout.
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QSize>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <memory>

#include "platform/audio_output.h"
#include "text/types.h"

namespace lanhe {

// The player that speaks the announcements. It needs nothing on screen; the object keeps the
// design name of the window's media-play control.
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

    MainWindow();

    // The window's size including its frame; the client area takes what the frame leaves.
    void set_outer_width(int width);
    QSize outer_size() const;

    // Shows a picture (any format Qt decodes) fitted into 图片框1, keeping its proportions;
    // empty or undecodable bytes clear the box.
    void show_picture(const Bytes& picture);

    // Appends a row to 超级列表框1 with the column alignments of the list and scrolls to it.
    void append_row(const QStringList& cells);

    QLabel& picture_box() { return *picture_box_; }
    QLabel& label() { return *label_; }
    QCheckBox& voice_check_box() { return *check_box_; }
    QTableWidget& list() { return *list_; }
    MediaPlayer& media_player() { return *media_player_; }

    // The user asks to close the window (caption button, Alt+F4): it is only hidden, and the
    // program goes on in the tray.
    void handle_close_request(QCloseEvent& event);

signals:
    // Once, when the window is first on screen.
    void created();

protected:
    void closeEvent(QCloseEvent* event) override { handle_close_request(*event); }
    bool event(QEvent* event) override;

private:
    void build_list();
    void fit_to_outer_size();
    void centre_on_screen();

    QSize outer_size_ = LOGIN_SIZE;
    QSize frame_{0, 0};  // what the window manager's frame adds to the client area
    bool created_ = false;
    bool scroll_pending_ = false;
    QLabel* picture_box_;
    MediaPlayer* media_player_;
    QLabel* label_;
    QCheckBox* check_box_;
    QTableWidget* list_;
};

}  // namespace lanhe
