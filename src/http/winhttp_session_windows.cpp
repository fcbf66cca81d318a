/*
 * Opens and closes asynchronous WinHTTP sessions and converts text one unit at a time between
 * bytes and UTF-16, the proxy name on its way into a session included.
 */
#include <windows.h>
#include <winhttp.h>

#include "http/winhttp_session.h"

namespace lanhe {

void* open_async_session(const std::string& proxy) {
    if (proxy.empty())
        return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    const std::wstring name = widen_bytes(proxy);
    return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                       WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
}

void close_winhttp_handle(void* handle) {
    if (handle) WinHttpCloseHandle(static_cast<HINTERNET>(handle));
}

std::wstring widen_bytes(std::string_view bytes) {
    std::wstring wide;
    wide.reserve(bytes.size());
    // Going through unsigned char keeps bytes from 0x80 up in range: where char is signed, 0xE9
    // would otherwise widen to 0xFFE9 instead of 0x00E9.
    for (const char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string narrow_bytes(std::wstring_view wide) {
    std::string bytes;
    bytes.reserve(wide.size());
    for (const wchar_t c : wide) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

}  // namespace lanhe
