#include <windows.h>

#include "platform/autostart.h"
#include "platform/file_names.h"

namespace lanhe {
namespace {

// An entry's key (under HKEY_CURRENT_USER) and the name of its value there.
struct Entry {
    std::wstring key;
    std::wstring value;
};

Entry entry_of(const std::string& entry_path) {
    const std::wstring path = file_path(entry_path).native();
    const auto slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// Where Explorer notes that the user switched an entry of a Run key off (Task Manager's
// start-up page): the StartupApproved key beside it.
std::wstring approval_key(const std::wstring& run_key) {
    const std::wstring run = L"\\Run";
    if (run_key.size() < run.size() || run_key.substr(run_key.size() - run.size()) != run)
        return {};
    return run_key.substr(0, run_key.size() - run.size()) + L"\\Explorer\\StartupApproved\\Run";
}

// The first byte of the approval is odd for an entry switched off.
bool switched_off(const Entry& entry) {
    const std::wstring key = approval_key(entry.key);
    BYTE approval[12]{};
    DWORD size = sizeof approval;
    return !key.empty() &&
           RegGetValueW(HKEY_CURRENT_USER, key.c_str(), entry.value.c_str(), RRF_RT_REG_BINARY,
                        nullptr, approval, &size) == ERROR_SUCCESS &&
           size > 0 && (approval[0] & 1) != 0;
}

bool delete_value(const std::wstring& key, const std::wstring& value) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::string autostart_entry_path() {
    return "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\lanhe-monitor";
}

bool autostart_enabled(const std::string& entry_path) {
    const Entry entry = entry_of(entry_path);
    DWORD size = 0;
    return RegGetValueW(HKEY_CURRENT_USER, entry.key.c_str(), entry.value.c_str(), RRF_RT_REG_SZ,
                        nullptr, nullptr, &size) == ERROR_SUCCESS &&
           size > sizeof(wchar_t) && !switched_off(entry);
}

// The value is the quoted path, as Windows reads a command line; a path cannot hold a quote.
bool enable_autostart(const std::string& entry_path, const std::string& executable) {
    if (executable.empty() || executable.find_first_of("\r\n\"") != std::string::npos) return false;
    const Entry entry = entry_of(entry_path);
    const std::wstring command = L"\"" + file_path(executable).native() + L"\"";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, entry.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    const bool written =
        RegSetValueExW(key, entry.value.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()), bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    // Switched on here, it counts as switched on whatever Task Manager noted before.
    const std::wstring approval = approval_key(entry.key);
    return written && (approval.empty() || delete_value(approval, entry.value));
}

bool disable_autostart(const std::string& entry_path) {
    const Entry entry = entry_of(entry_path);
    return delete_value(entry.key, entry.value) && !autostart_enabled(entry_path);
}

}  // namespace lanhe
