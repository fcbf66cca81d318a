#pragma once
// What the WinHTTP backend's pieces share (the engine, the connection pool, the request
// object and the address parser); built on Windows only. Handles are HINTERNET.
#include <string>
#include <string_view>

namespace lanhe {

// A session in asynchronous mode, sending no agent of its own, through `proxy` ("host:port")
// or, when it is empty, on direct connections; null when WinHTTP cannot open one.
void* open_async_session(const std::string& proxy = {});
void close_winhttp_handle(void* handle);

// The program's 8-bit texts as WinHTTP's UTF-16 and back, one byte to one character: header
// lines and addresses go out byte for byte (a character past 0xFF comes back as "?").
std::wstring widen_bytes(std::string_view bytes);
std::string narrow_bytes(std::wstring_view wide);

}  // namespace lanhe
