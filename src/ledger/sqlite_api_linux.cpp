/*
 * Fills the function table with the addresses of the linked library, so loading cannot fail here.
 */
#include "ledger/sqlite_api.h"

namespace lanhe {

LoadedSqliteApi load_sqlite_api() {
    auto api = std::make_shared<SqliteApi>();
#define LANHE_SQLITE_LINKED(name) api->name = &::sqlite3_##name;
    LANHE_SQLITE_FUNCTIONS(LANHE_SQLITE_LINKED)
#undef LANHE_SQLITE_LINKED
    return {std::move(api), {}};
}

}  // namespace lanhe
