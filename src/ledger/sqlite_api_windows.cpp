#include <windows.h>

#include "ledger/sqlite_api.h"

namespace lanhe {
namespace {

// The engine Windows has had since Windows 10; wine and older systems lack it.
constexpr const wchar_t* ENGINE_DLL = L"winsqlite3.dll";

const char* const MISSING_ENGINE =
    "本机没有 SQLite 数据库引擎 winsqlite3.dll，需要 Windows 10 或更新的系统";

// The function `name` of the DLL as the pointer type of its declaration in sqlite3.h.
template <class Pointer>
bool look_up(HMODULE dll, const char* name, Pointer& pointer) {
    pointer = reinterpret_cast<Pointer>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    return pointer != nullptr;
}

}  // namespace

LoadedSqliteApi load_sqlite_api() {
    // Searched in the system folder only, never beside the program or in the current folder.
    HMODULE dll = LoadLibraryExW(ENGINE_DLL, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return {nullptr, MISSING_ENGINE};
    auto api = std::make_shared<SqliteApi>();
    api->library =
        std::shared_ptr<void>(dll, [](void* loaded) { FreeLibrary(static_cast<HMODULE>(loaded)); });
#define LANHE_SQLITE_LOOK_UP(name)                  \
    if (!look_up(dll, "sqlite3_" #name, api->name)) \
        return {nullptr, "winsqlite3.dll 缺少函数 sqlite3_" #name "，无法使用"};
    LANHE_SQLITE_FUNCTIONS(LANHE_SQLITE_LOOK_UP)
#undef LANHE_SQLITE_LOOK_UP
    return {std::move(api), {}};
}

}  // namespace lanhe
