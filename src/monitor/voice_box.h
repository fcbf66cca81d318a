#pragma once
// Whether receipts are spoken: the window's "收款语音提醒" box, as the window last told it. The
// receipt pipeline reads it for every receipt without asking the window.
#include <atomic>

namespace lanhe {

class VoiceBox {
public:
    explicit VoiceBox(bool ticked = true) : ticked_(ticked) {}
    // By the window thread, whenever the box changes.
    void set(bool ticked) { ticked_ = ticked; }
    // From any thread.
    bool ticked() const { return ticked_; }

private:
    std::atomic<bool> ticked_;
};

}  // namespace lanhe
