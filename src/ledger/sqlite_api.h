#pragma once
// The functions of SQLite's C interface that the ledger's engine calls, as the platform has
// them: linked from libsqlite3 on Linux, looked up in the system's winsqlite3.dll on Windows
// each time a file is opened (the DLL stays loaded while a connection needs it).
#include <sqlite3.h>

#include <memory>
#include <string>

namespace lanhe {

// Every function the engine calls, each named once here for both backends.
// clang-format off
#define LANHE_SQLITE_FUNCTIONS(F)                                                             \
    F(open_v2) F(close_v2) F(errmsg) F(errstr) F(errcode) F(exec) F(busy_timeout) F(changes)  \
    F(last_insert_rowid) F(get_autocommit) F(file_control) F(prepare_v2) F(step) F(reset)     \
    F(clear_bindings) F(finalize) F(bind_null) F(bind_int64) F(bind_text) F(bind_blob)        \
    F(column_type) F(column_int64) F(column_text) F(column_blob) F(column_bytes)              \
    F(backup_init) F(backup_step) F(backup_finish) F(libversion) F(libversion_number)
// clang-format on

struct SqliteApi {
#define LANHE_SQLITE_POINTER(name) decltype(&::sqlite3_##name) name = nullptr;
    LANHE_SQLITE_FUNCTIONS(LANHE_SQLITE_POINTER)
#undef LANHE_SQLITE_POINTER
    // Whatever keeps the functions loaded (the DLL's handle on Windows).
    std::shared_ptr<void> library;
};

struct LoadedSqliteApi {
    std::shared_ptr<const SqliteApi> api;  // null when the engine cannot be had
    std::string problem;                   // then why, for the shop (UTF-8)
};

LoadedSqliteApi load_sqlite_api();

}  // namespace lanhe
