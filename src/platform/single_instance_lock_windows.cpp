#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/single_instance_lock.h"

namespace lanhe {
namespace {

// What a later start sends, and what the running copy answers once it has shown the window.
constexpr std::string_view SHOW_REQUEST = "show\n";
constexpr std::string_view SHOWN_REPLY = "shown\n";
// The longest line either end reads: both messages are a few bytes.
constexpr DWORD MAX_LINE = 16;
constexpr DWORD RETRY_PAUSE_MS = 50;

using Deadline = std::chrono::steady_clock::time_point;
constexpr Deadline NEVER = Deadline::max();

DWORD remaining_ms(Deadline deadline) {
    if (deadline == NEVER) return INFINITE;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left.count(), 60'000));
}

bool expired(Deadline deadline) {
    return deadline != NEVER && std::chrono::steady_clock::now() >= deadline;
}

// An overlapped operation of `file` that `started` (its call's result) carried to its end by
// `deadline`, unless `stop` (when given) is raised first: the bytes it moved; nothing when it
// failed, or was cancelled for the deadline or the stop.
std::optional<DWORD> finished(HANDLE file, OVERLAPPED& operation, BOOL started, Deadline deadline,
                              HANDLE stop = nullptr) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
    const HANDLE events[2] = {operation.hEvent, stop};
    const DWORD woken = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, remaining_ms(deadline));
    if (woken != WAIT_OBJECT_0) CancelIoEx(file, &operation);
    DWORD moved = 0;
    const bool ended = GetOverlappedResult(file, &operation, &moved, TRUE);
    if (!ended || woken != WAIT_OBJECT_0) return std::nullopt;
    return moved;
}

// One overlapped operation's event, reset for each use.
class Operation {
public:
    Operation() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Operation() {
        if (event_) CloseHandle(event_);
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    bool usable() const { return event_ != nullptr; }
    OVERLAPPED& fresh() {
        overlapped_ = {};
        overlapped_.hEvent = event_;
        return overlapped_;
    }

private:
    HANDLE event_;
    OVERLAPPED overlapped_{};
};

bool write_all(HANDLE pipe, std::string_view data, Deadline deadline, HANDLE stop = nullptr) {
    Operation operation;
    if (!operation.usable()) return false;
    OVERLAPPED& overlapped = operation.fresh();
    const BOOL started =
        WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()), nullptr, &overlapped);
    const auto written = finished(pipe, overlapped, started, deadline, stop);
    return written && *written == data.size();
}

// One line of at most MAX_LINE bytes, read until `deadline`: a peer that sends more, or sends
// without end, gets no more of this process's memory or time.
std::string read_short_line(HANDLE pipe, Deadline deadline, HANDLE stop = nullptr) {
    Operation operation;
    std::string line;
    char buffer[MAX_LINE];
    while (operation.usable() && line.find('\n') == std::string::npos && line.size() < MAX_LINE) {
        OVERLAPPED& overlapped = operation.fresh();
        const DWORD room = MAX_LINE - static_cast<DWORD>(line.size());
        const BOOL started = ReadFile(pipe, buffer, room, nullptr, &overlapped);
        const auto got = finished(pipe, overlapped, started, deadline, stop);
        if (!got || *got == 0) break;
        line.append(buffer, *got);
    }
    return line;
}

std::wstring widened(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

}  // namespace

struct SingleInstanceLock::State {
    State(const std::string& name, std::chrono::milliseconds limit)
        : mutex_name(L"Local\\" + widened(name)),
          pipe_name(L"\\\\.\\pipe\\" + widened(name)),
          client_limit(limit) {}

    std::wstring mutex_name;
    std::wstring pipe_name;
    std::chrono::milliseconds client_limit;
    HANDLE mutex = nullptr;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::function<void()> show_window;
    std::jthread server;  // last: it ends before what it uses goes

    // Answers one later start after another until the stop.
    void serve() {
        Operation operation;
        while (operation.usable() && WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
            OVERLAPPED& overlapped = operation.fresh();
            const BOOL started = ConnectNamedPipe(pipe, &overlapped);
            const bool connected = GetLastError() == ERROR_PIPE_CONNECTED ||
                                   finished(pipe, overlapped, started, NEVER, stop).has_value();
            if (connected)
                answer(std::chrono::steady_clock::now() + client_limit);
            else  // a pipe that fails at once does not keep a core busy
                WaitForSingleObject(stop, RETRY_PAUSE_MS);
            DisconnectNamedPipe(pipe);
        }
    }

    // A start that has not said what it wants by `deadline` is dropped. After the reply the
    // pipe stays until the start has read it and gone (or the deadline), as disconnecting
    // throws away what it has not read yet.
    void answer(Deadline deadline) {
        if (read_short_line(pipe, deadline, stop) != SHOW_REQUEST) return;
        show_window();
        if (write_all(pipe, SHOWN_REPLY, deadline, stop)) read_short_line(pipe, deadline, stop);
    }
};

SingleInstanceLock::SingleInstanceLock(const std::string& name,
                                       std::chrono::milliseconds client_limit)
    : state_(std::make_unique<State>(name, client_limit)) {}

SingleInstanceLock::~SingleInstanceLock() {
    if (state_->stop) SetEvent(state_->stop);
    if (state_->server.joinable()) state_->server.join();
    if (state_->pipe != INVALID_HANDLE_VALUE) CloseHandle(state_->pipe);
    if (state_->stop) CloseHandle(state_->stop);
    if (state_->mutex) CloseHandle(state_->mutex);
}

// The mutex exists while any process holds a handle of it: one that is there already is
// another copy's (a crashed copy's handles went with it).
bool SingleInstanceLock::acquire(std::chrono::milliseconds wait) {
    const Deadline deadline = std::chrono::steady_clock::now() + wait;
    while (!state_->mutex) {
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, state_->mutex_name.c_str());
        if (!mutex) return false;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            state_->mutex = mutex;
            break;
        }
        CloseHandle(mutex);
        if (expired(deadline)) return false;
        Sleep(std::min<DWORD>(remaining_ms(deadline), RETRY_PAUSE_MS));
    }
    return true;
}

// One instance of the pipe, made as the name's first, so that no one else's pipe of the name
// can be there before it (nor come in beside it).
bool SingleInstanceLock::listen(std::function<void()> show_window) {
    if (!state_->stop || state_->server.joinable()) return false;
    state_->pipe = CreateNamedPipeW(
        state_->pipe_name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, MAX_LINE,
        MAX_LINE, 0, nullptr);
    if (state_->pipe == INVALID_HANDLE_VALUE) return false;
    state_->show_window = std::move(show_window);
    state_->server = std::jthread([state = state_.get()] { state->serve(); });
    return true;
}

// The running copy is asked for identification only, so that a pipe of the name that is not
// the program's cannot act as this user.
bool SingleInstanceLock::ask_running_copy(std::chrono::milliseconds limit) {
    const Deadline deadline = std::chrono::steady_clock::now() + limit;
    do {
        const HANDLE pipe = CreateFileW(
            state_->pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            const bool shown = write_all(pipe, SHOW_REQUEST, deadline) &&
                               read_short_line(pipe, deadline) == SHOWN_REPLY;
            CloseHandle(pipe);
            return shown;
        }
        // Busy with another start, or not listening yet.
        if (GetLastError() == ERROR_PIPE_BUSY)
            WaitNamedPipeW(state_->pipe_name.c_str(),
                           std::min<DWORD>(remaining_ms(deadline), RETRY_PAUSE_MS) + 1);
        else
            Sleep(std::min<DWORD>(remaining_ms(deadline), RETRY_PAUSE_MS));
    } while (!expired(deadline));
    return false;
}

std::string instance_name() {
    wchar_t user[257]{};
    DWORD size = 257;
    std::string name = "lanhe-monitor-";
    if (!GetUserNameW(user, &size)) return name;
    for (const wchar_t* c = user; *c; ++c) {
        if ((*c >= L'a' && *c <= L'z') || (*c >= L'A' && *c <= L'Z') ||
            (*c >= L'0' && *c <= L'9')) {
            name += static_cast<char>(*c);
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "_%04x", static_cast<unsigned>(*c));
        name += code;
    }
    return name;
}

}  // namespace lanhe
