#pragma once
// The head office's tables, in schema "lanhe": one row per receipt of any till (the same
// receipt from two tills of a shop counts once), the spans in which a till did not watch,
// and each till's last sign of life.
#include <string>

namespace lanhe {

// What the program makes when the tables are missing (with a role that may), every statement
// safe to run again.
extern const char* const CHAIN_TABLES_SQL;

// `lanhe-monitor --chain-schema`: the tables, and the role the tills sign in with, which may
// add rows and read them and nothing else (its own line of lanhe.tills excepted), so that a
// till's stolen password cannot rewrite the chain's history.
std::string chain_schema_text();

}  // namespace lanhe
