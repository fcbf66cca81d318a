// The ledger's engine on a real SQLite file: values as written, SQLite's codes on failure,
// transactions, the busy wait, the online backup and a file moved under the connection.
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "ledger/sqlite_api.h"
#include "ledger/sqlite_engine.h"

namespace lanhe::sqlite {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Each test works on a database file in a temporary folder of its own, named with a random number
// so that runs side by side do not meet. Connections are locals of the test body and so are closed
// before TearDown deletes the folder.
class SqliteEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!load_sqlite_api().api) GTEST_SKIP() << load_sqlite_api().problem;
        std::random_device seed;
        folder_ = fs::temp_directory_path() / ("lanhe-engine-" + std::to_string(seed()));
        fs::create_directories(folder_);
        path_ = (folder_ / "engine.sqlite3").string();
    }
    void TearDown() override {
        // The error_code overload keeps a failed delete from throwing. TearDown also runs after a
        // skip, when folder_ is still empty.
        std::error_code unused;
        fs::remove_all(folder_, unused);
    }

    // The code of the Error that `work` throws; 0 when it throws none.
    template <class Work>
    static int code_thrown(Work work) {
        // Only the engine's Error is turned into a code; an exception of another type goes on and
        // fails the test.
        try {
            work();
        } catch (const Error& error) {
            return error.code();
        }
        return 0;
    }

    fs::path folder_;
    std::string path_;
};

TEST_F(SqliteEngine, ValuesComeBackAsTheyWereBound) {
    Database db(path_, Access::read_write_create);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, s TEXT, b BLOB, z)");
    Statement insert(db, "INSERT INTO t (n, s, b, z) VALUES (?, ?, ?, ?)");
    // The length is given because the first byte is NUL, where a C string would end: 3 escaped
    // bytes and 4 characters make 7.
    const std::string blob("\x00\x1F\xFF key", 7);
    // 2^53 + 1, the first whole number a double cannot hold; a detour through floating point would
    // give back ...992.
    insert.bind(1, std::int64_t{9007199254740993});
    insert.bind(2, std::string("澜禾小店"));
    insert.bind_blob(3, blob);
    insert.bind_null(4);
    EXPECT_EQ(insert.exec(), 1);
    EXPECT_EQ(db.last_insert_rowid(), 1);
    // Used again with other values; the unbound parameter is NULL once cleared.
    insert.reset();
    // In SQLite a reset keeps the bound values, so without this the second row would take over the
    // first one's text and blob.
    insert.clear_bindings();
    insert.bind(1, std::int64_t{-5});
    EXPECT_EQ(insert.exec(), 1);
    EXPECT_EQ(db.last_insert_rowid(), 2);

    Statement rows(db, "SELECT n, s, b, z FROM t ORDER BY id");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), 9007199254740993);
    EXPECT_EQ(rows.text(1), "澜禾小店");
    EXPECT_EQ(rows.type(2), SQLITE_BLOB);
    EXPECT_EQ(rows.blob(2), blob);
    EXPECT_TRUE(rows.is_null(3));
    // NULL reads as an empty string, so only is_null tells it from a text that is empty.
    EXPECT_EQ(rows.text(3), "");
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), -5);
    EXPECT_TRUE(rows.is_null(1));
    EXPECT_EQ(rows.blob(2), "");
    EXPECT_FALSE(rows.step());

    EXPECT_EQ(db.query_integer("SELECT count(*) FROM t"), 2);
    EXPECT_EQ(db.query_text("PRAGMA journal_mode = WAL"), "wal");
    Statement change(db, "UPDATE t SET n = n + 1");
    EXPECT_EQ(change.exec(), 2);
    EXPECT_EQ(db.changes(), 2);
}

TEST_F(SqliteEngine, FailuresCarrySqlitesCodeAndMessage) {
    {
        // Made and closed in a block of its own, since the opens below expect the file and its row
        // to be there.
        Database db(path_, Access::read_write_create);
        db.exec("CREATE TABLE t (k TEXT UNIQUE); INSERT INTO t VALUES ('a')");
    }
    Database db(path_, Access::read_write);
    Database reader(path_, Access::read_only);
    const struct {
        const char* what;
        std::function<void()> work;
        int code;
    } cases[] = {
        {"syntax", [&] { Statement(db, "SELEKT 1"); }, SQLITE_ERROR},
        {"no such table", [&] { db.exec("DELETE FROM nothing"); }, SQLITE_ERROR},
        {"unique key", [&] { db.exec("INSERT INTO t VALUES ('a')"); }, SQLITE_CONSTRAINT},
        {"read only", [&] { reader.exec("INSERT INTO t VALUES ('b')"); }, SQLITE_READONLY},
        {"rows for exec", [&] { Statement(db, "SELECT k FROM t").exec(); }, SQLITE_MISUSE},
        {"no row", [&] { db.query_integer("SELECT 1 WHERE 0"); }, SQLITE_MISUSE},
        {"missing file", [&] { Database((folder_ / "none.sqlite3").string(), Access::read_only); },
         SQLITE_CANTOPEN},
        {"missing folder",
         [&] { Database((folder_ / "none" / "x.sqlite3").string(), Access::read_write_create); },
         SQLITE_CANTOPEN},
    };
    // The cases share db and reader, so each also shows that the connection still works after the
    // failures before it.
    for (const auto& entry : cases) EXPECT_EQ(code_thrown(entry.work), entry.code) << entry.what;
    try {
        db.exec("INSERT INTO t VALUES ('a')");
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "UNIQUE constraint failed: t.k");
    }
    EXPECT_EQ(db.code_text(SQLITE_FULL), "database or disk is full");
}

TEST_F(SqliteEngine, TransactionWithoutItsCommitIsRolledBack) {
    Database db(path_, Access::read_write_create);
    db.exec("CREATE TABLE t (n INTEGER)");
    {
        Transaction kept(db);
        EXPECT_TRUE(db.in_transaction());
        db.exec("INSERT INTO t VALUES (1)");
        kept.commit();
    }
    EXPECT_FALSE(db.in_transaction());
    // The third statement throws, and unwinding destroys the transaction before its commit, which
    // takes the insert of 2 back.
    EXPECT_EQ(code_thrown([&] {
                  Transaction lost(db);
                  db.exec("INSERT INTO t VALUES (2)");
                  db.exec("INSERT INTO nothing VALUES (3)");
              }),
              SQLITE_ERROR);
    EXPECT_FALSE(db.in_transaction());
    EXPECT_EQ(db.query_integer("SELECT group_concat(n) FROM t"), 1);
}

TEST_F(SqliteEngine, AnotherProgramsLockIsWaitedForThenBusy) {
    // A wait of 5 ms keeps the test short, as the blocked attempt lasts until the wait runs out.
    Database db(path_, Access::read_write_create, milliseconds(5));
    db.exec("CREATE TABLE t (n INTEGER)");
    Database other(path_, Access::read_write);
    other.exec("BEGIN EXCLUSIVE");
    // The constructor itself must ask for a lock: a plain deferred BEGIN takes none and would
    // succeed here.
    EXPECT_EQ(code_thrown([&] { Transaction blocked(db); }), SQLITE_BUSY);
    other.exec("COMMIT");
    // The same connection can begin again once the lock is gone, so the failed attempt left no
    // transaction open.
    Transaction free(db);
    free.commit();
}

TEST_F(SqliteEngine, BackupCopiesTheWholeFileIntoMemory) {
    Database db(path_, Access::read_write_create);
    db.exec("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    Database copy(":memory:", Access::read_write);
    Backup backup(copy, db);
    // A single step copies every page; SQLITE_DONE says none is left.
    EXPECT_EQ(backup.step(), SQLITE_DONE);
    // Finished before copy is queried, because SQLite wants the destination left alone while a
    // backup is running.
    EXPECT_EQ(backup.finish(), SQLITE_OK);
    EXPECT_EQ(copy.query_integer("SELECT sum(n) FROM t"), 6);
}

TEST_F(SqliteEngine, FileMovedUnderTheConnectionIsNoticed) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows moves no file another program has open";
#endif
    Database db(path_, Access::read_write_create);
    db.exec("CREATE TABLE t (n INTEGER)");
    EXPECT_FALSE(db.file_has_moved());
    // The open connection follows the file to its new name, so statements would go on succeeding
    // while the old path leads nowhere.
    fs::rename(path_, path_ + ".elsewhere");
    EXPECT_TRUE(db.file_has_moved());
}

// SQLite's version number is major * 1000000 + minor * 1000 + patch, so 3.24.0 is 3024000. An
// empty answer means the engine is accepted; 3.23.1 lies just below the limit.
TEST(SqliteEngineVersion, AnEngineTooOldForTheLedgersStatementsIsRefused) {
    EXPECT_EQ(engine_too_old(3011000, "3.11.0"),
              "本机的 SQLite 数据库引擎版本 3.11.0 过旧，需要 3.24.0 或更新的版本");
    EXPECT_NE(engine_too_old(3023001, "3.23.1"), "");
    EXPECT_EQ(engine_too_old(3024000, "3.24.0"), "");
    EXPECT_EQ(engine_too_old(3040001, "3.40.1"), "");
}

}  // namespace
}  // namespace lanhe::sqlite
