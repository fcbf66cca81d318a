/*
 * Holds the SQL that makes the head office's tables, and wraps it into a script that also sets up
 * the tills' role and its rights. The script embeds the same table text, so a change to a table
 * reaches both uses. IF NOT EXISTS skips a table that is there already, so a changed column does
 * not reach a database made before.
 */
#include "chain/chain_schema.h"

namespace lanhe {

// An open span is kept with the end 'infinity'; its end comes as a row of its own, so that a
// till never changes a row it wrote. The span's end is the least of its rows' ends.
const char* const CHAIN_TABLES_SQL = R"(CREATE SCHEMA IF NOT EXISTS lanhe;
CREATE TABLE IF NOT EXISTS lanhe.receipts (
    shop text NOT NULL,
    till text NOT NULL,
    account text NOT NULL,
    amount_fen bigint,
    amount_text text NOT NULL,
    paid_at text NOT NULL,
    remark text NOT NULL,
    match_code text NOT NULL,
    dedup_key bytea NOT NULL,
    business_day date NOT NULL,
    arrived_at timestamptz NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (shop, account, dedup_key));
CREATE INDEX IF NOT EXISTS receipts_by_day ON lanhe.receipts (business_day, shop, till);
CREATE TABLE IF NOT EXISTS lanhe.unwatched (
    shop text NOT NULL,
    till text NOT NULL,
    started_at timestamptz NOT NULL,
    ended_at timestamptz NOT NULL,
    cause text NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (shop, till, started_at, ended_at));
CREATE TABLE IF NOT EXISTS lanhe.tills (
    shop text NOT NULL,
    till text NOT NULL,
    last_seen timestamptz NOT NULL,
    owed bigint NOT NULL,
    status text NOT NULL,
    PRIMARY KEY (shop, till));
)";

// The tables come before the role's part, because REVOKE and GRANT name them. CREATE ROLE has no
// IF NOT EXISTS, so the DO block swallows duplicate_object and the script can run again. UPDATE is
// granted by column, which keeps shop and till, the key of lanhe.tills, out of reach.
std::string chain_schema_text() {
    return std::string(
               "-- The head office's tables of a chain of lanhe-monitor tills (PostgreSQL 12 or\n"
               "-- later). Run once as the database's owner; lanhe-monitor makes the tables\n"
               "-- itself when it signs in with a role that may.\n") +
           CHAIN_TABLES_SQL + R"(
-- The tills sign in as members of lanhe_till: they add receipts and spans and read them,
-- and keep their own line of lanhe.tills; nothing a till wrote can be changed or removed.
DO $$ BEGIN CREATE ROLE lanhe_till NOLOGIN;
EXCEPTION WHEN duplicate_object THEN NULL; END $$;
REVOKE ALL ON SCHEMA lanhe FROM PUBLIC;
REVOKE ALL ON lanhe.receipts, lanhe.unwatched, lanhe.tills FROM PUBLIC;
GRANT USAGE ON SCHEMA lanhe TO lanhe_till;
GRANT INSERT, SELECT ON lanhe.receipts, lanhe.unwatched, lanhe.tills TO lanhe_till;
GRANT UPDATE (last_seen, owed, status) ON lanhe.tills TO lanhe_till;
-- One login a till, for instance:
-- CREATE ROLE shop1_till1 LOGIN PASSWORD '...' IN ROLE lanhe_till;
)";
}

}  // namespace lanhe
