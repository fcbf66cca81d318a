#include <windows.h>

#include "platform/file_names.h"
#include "platform/process.h"

namespace lanhe {
namespace {

// `argument` as the C runtime's command-line reader takes it back: quoted when it is empty or
// holds a blank or a quote, quotes escaped, and the backslashes before a quote doubled.
std::wstring command_line_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

std::wstring wide(const std::string& name) {
    return file_path(name).native();
}

}  // namespace

// The program gets no console (DETACHED_PROCESS), a process group of its own (so that a
// Ctrl+C of this one's console does not reach it), none of this process's handles and
// `working_directory` as its current folder.
bool start_detached_process(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& working_directory) {
    const std::wstring application = wide(program);
    std::wstring command = command_line_argument(application);
    for (const std::string& argument : arguments)
        command += L" " + command_line_argument(wide(argument));
    const std::wstring folder = wide(working_directory);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                        nullptr, folder.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::string executable_path() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return path_name(name);
        }
        if (name.size() >= 32768) return {};  // longer than any Windows path
        name.resize(name.size() * 2);
    }
}

bool terminate_process(const int* process_id) {
    if (!process_id) {
        TerminateProcess(GetCurrentProcess(), 0);
        ExitProcess(0);  // never reached: the line above has ended the process
    }
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(*process_id));
    if (!process) return false;
    const bool ended = TerminateProcess(process, 1);
    CloseHandle(process);
    return ended;
}

// Windows has no file-size signal: a write past a limit fails as on a full disk already.
void ignore_file_size_signal() {}

}  // namespace lanhe
