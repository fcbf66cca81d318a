/*
 * Records what the worker threads show as growing lists, so a test can check the history and not
 * just the latest value. Each display call passes a small lambda to change(), which applies it to
 * shown_ under the lock and then wakes waiting tests; wait_until and shown() read the same state
 * under that lock. The tick goes the other way: the test sets it and the workers ask for it.
 */
#pragma once
// A window for tests of the worker threads: it keeps what they show and lets a test wait
// for it. Safe on any thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "monitor/window_view.h"

namespace lanhe::testing {

class FakeWindow : public WindowView {
public:
    struct Shown {
        std::vector<Text> captions;
        std::vector<int> widths;
        std::vector<Bytes> pictures;
        std::vector<Text> labels;
        std::vector<std::vector<Text>> rows;  // emptied by clear_rows
        int clears = 0;
        std::vector<Text> summaries;
        std::vector<Text> warnings;
        int tray_removals = 0;
        std::vector<Text> statuses;
        std::vector<bool> watching;
    };

    void set_caption(const Text& caption) override {
        change([&](Shown& s) { s.captions.push_back(caption); });
    }
    void set_width(int width) override {
        change([&](Shown& s) { s.widths.push_back(width); });
    }
    void set_picture(const Bytes& picture) override {
        change([&](Shown& s) { s.pictures.push_back(picture); });
    }
    void set_label(const Text& text) override {
        change([&](Shown& s) { s.labels.push_back(text); });
    }
    void append_row(const std::vector<Text>& cells) override {
        change([&](Shown& s) { s.rows.push_back(cells); });
    }
    void append_rows(const std::vector<std::vector<Text>>& rows) override {
        change([&](Shown& s) { s.rows.insert(s.rows.end(), rows.begin(), rows.end()); });
    }
    void clear_rows() override {
        // Counting the clears lets a test tell an emptied list from one never filled.
        change([](Shown& s) {
            s.rows.clear();
            ++s.clears;
        });
    }
    void set_ledger_summary(const Text& text) override {
        change([&](Shown& s) { s.summaries.push_back(text); });
    }
    void set_ledger_warning(const Text& text) override {
        change([&](Shown& s) { s.warnings.push_back(text); });
    }
    void set_status(const Text& text, bool watching) override {
        // Both lists grow in one locked step, so statuses[i] and watching[i] belong to the same
        // call.
        change([&](Shown& s) {
            s.statuses.push_back(text);
            s.watching.push_back(watching);
        });
    }
    void remove_tray_icon() override {
        change([](Shown& s) { ++s.tray_removals; });
    }

    bool voice_reminder_ticked() override {
        std::lock_guard hold(lock_);
        return ticked_;
    }
    // No waiter is woken, since the tick is not part of what wait_until looks at.
    void set_ticked(bool ticked) {
        std::lock_guard hold(lock_);
        ticked_ = ticked;
    }

    // Returns a copy, which stays as it was while workers go on showing things.
    Shown shown() const {
        std::lock_guard hold(lock_);
        return shown_;
    }

    // Waits until `done` holds for what is shown, or the time is up; true when it holds.
    bool wait_until(const std::function<bool(const Shown&)>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        // The condition runs with lock_ held, so it must look only at its argument; calling
        // shown() from it would lock the same mutex twice.
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, limit, [&] { return done(shown_); });
    }

private:
    template <typename Change>
    void change(Change&& apply) {
        {
            std::lock_guard hold(lock_);
            apply(shown_);
        }
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Shown shown_;
    bool ticked_ = true;
};

}  // namespace lanhe::testing
