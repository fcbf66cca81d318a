/*
 * Gives each piece of work its own counted thread, and joins the threads in rounds until none is
 * left.
 */
#include "program/program_workers.h"

namespace lanhe {

void ProgramWorkers::start(std::function<void()> work) {
    const std::lock_guard hold(mutex_);
    ++running_;
    threads_.emplace_back([this, work = std::move(work)] {
        work();
        --running_;
    });
}

void ProgramWorkers::join() {
    for (;;) {
        std::vector<std::jthread> started;
        {
            const std::lock_guard hold(mutex_);
            // Taken out to be joined without the lock, as a running worker may call start, which
            // needs it.
            started.swap(threads_);
        }
        if (started.empty()) return;
        for (std::jthread& thread : started) thread.join();
    }
}

}  // namespace lanhe
