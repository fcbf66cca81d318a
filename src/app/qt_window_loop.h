#pragma once
// The application's event loop as the program's core sees it.
#include "program/window_loop.h"

namespace lanhe {

class QtWindowLoop final : public WindowLoop {
public:
    bool on_window_thread() const override;
    void run_until(const std::function<bool()>& done) override;
    void end(int exit_code) override;
};

}  // namespace lanhe
