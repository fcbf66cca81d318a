#pragma once
// The program's worker threads: the start-up sequence, the login, the monitor and the speech
// token fetched ahead. Each is started by the part of the program that needs it and joined when
// the program ends, after the quit sequence (or the relaunch) has raised the stop signal and cut
// the session's requests short.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lanhe {

class ProgramWorkers {
public:
    ProgramWorkers() = default;
    ProgramWorkers(const ProgramWorkers&) = delete;
    ProgramWorkers& operator=(const ProgramWorkers&) = delete;
    ~ProgramWorkers() { join(); }

    // Starts `work` on a thread of its own; from any thread, a worker's own included (the
    // monitor starts a new login after a relaunch that could not begin).
    void start(std::function<void()> work);
    // Waits for every worker, those started meanwhile included; on the thread that owns the
    // program, never on a worker.
    void join();
    // Whether any worker's work is still under way.
    bool busy() const { return running_ > 0; }

private:
    std::atomic<int> running_{0};
    std::mutex mutex_;
    std::vector<std::jthread> threads_;
};

}  // namespace lanhe
