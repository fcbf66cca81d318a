#pragma once
// The ledger's first schema (user_version 1), as the program that made the oldest files left
// it: before keys told payers apart, before unwatched periods and the chain's outbox. A test
// writes a file of it to see the ledger take it over.
namespace lanhe::testing {

inline constexpr const char* FIRST_LEDGER_SCHEMA = R"(
    CREATE TABLE receipts (
        id INTEGER PRIMARY KEY, dedup_key BLOB NOT NULL UNIQUE,
        business_day TEXT NOT NULL, number INTEGER NOT NULL, amount TEXT NOT NULL,
        fen INTEGER, time_text TEXT NOT NULL, remark TEXT NOT NULL,
        match_code TEXT NOT NULL, arrived_utc_ms INTEGER NOT NULL,
        arrived_clock TEXT NOT NULL, user_name TEXT NOT NULL, nickname TEXT NOT NULL);
    CREATE INDEX receipts_by_day ON receipts (business_day, number);
    PRAGMA user_version = 1;)";

}  // namespace lanhe::testing
