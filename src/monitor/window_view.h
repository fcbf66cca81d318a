#pragma once
// The main window as the worker threads see it. The Qt side carries every call over to the
// window thread; the core's tests use a fake. Texts are GBK, as everywhere in the core.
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

    // Whether 选择框1 ("收款语音提醒") is ticked at this moment.
    virtual bool voice_reminder_ticked() = 0;

    // Takes the tray icon out of the notification area (before a restart or at quit).
    virtual void remove_tray_icon() = 0;
};

}  // namespace lanhe
