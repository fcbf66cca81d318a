#pragma once
// The main window as the worker threads see it. The Qt side carries every call over to the
// window thread; the core's tests use a fake. Texts are GBK, as everywhere in the core.
#include <vector>

#include "text/types.h"

namespace lanhe {

class WindowView {
public:
    virtual ~WindowView() = default;

    // Caption and outer width of the main window.
    virtual void set_caption(const Text& caption) = 0;
    virtual void set_width(int width) = 0;

    // The picture of 图片框1 (any format Qt decodes; empty bytes clear it).
    virtual void set_picture(const Bytes& picture) = 0;

    // The text of 标签1.
    virtual void set_label(const Text& text) = 0;

    // 超级列表框1: appends one row at the end with the given cells (column 0 first) and
    // scrolls it into view.
    virtual void append_row(const std::vector<Text>& cells) = 0;
    // Many rows at once, as append_row each (today's list at start-up).
    virtual void append_rows(const std::vector<std::vector<Text>>& rows) = 0;
    // Empties the list (a new business day).
    virtual void clear_rows() = 0;

    // The program's own count and sum of today from the ledger, beside 标签1.
    virtual void set_ledger_summary(const Text& text) = 0;
    // Why receipts are not being kept, or what happened to the ledger's file; empty: all is
    // well.
    virtual void set_ledger_warning(const Text& text) = 0;

    // Whether receipts are being watched, and if not why: the status line 标签4, the tray
    // icon's tool tip and picture, and the picture box's message while it holds no picture.
    virtual void set_status(const Text& text, bool watching) = 0;

    // Whether 选择框1 ("收款语音提醒") is ticked at this moment.
    virtual bool voice_reminder_ticked() = 0;

    // Takes the tray icon out of the notification area (before a restart or at quit).
    virtual void remove_tray_icon() = 0;
};

}  // namespace lanhe
