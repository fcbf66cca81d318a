#include <windows.h>

#include <string>

#include "platform/file_names.h"
#include "platform/temp_folder.h"

namespace lanhe {
namespace {

// The folder as a text, or empty when its name has no GBK form, so that the files made in it
// could not be found again by their names.
Text as_text(const std::wstring& folder) {
    const std::string name = path_name(folder);
    const Text text = text_from_file_name(name);
    return file_name_from_text(text) == name ? text : Text();
}

// The folder's short name (8.3), all ASCII where the volume keeps short names.
std::wstring short_name(const std::wstring& folder) {
    const DWORD size = GetShortPathNameW(folder.c_str(), nullptr, 0);
    std::wstring name(size, L'\0');
    if (size == 0 || GetShortPathNameW(folder.c_str(), name.data(), size) >= size) return {};
    name.resize(size - 1);
    return name;
}

}  // namespace

Text temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    const std::wstring folder(buffer, length > 0 && length <= MAX_PATH ? length : 0);
    Text text = as_text(folder);
    if (text.empty()) text = as_text(short_name(folder));
    if (text.empty()) text = "C:\\Windows\\Temp";
    if (text.back() != '\\') text += '\\';
    return text;
}

}  // namespace lanhe
