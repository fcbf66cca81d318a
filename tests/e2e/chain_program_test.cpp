// The real program as a till of a chain, against the sandbox and a PostgreSQL 15 of the test's
// own: receipts reach the head office; with the server stopped they are still announced at
// once and owed; the program killed with receipts owed, the next start sends them, each once.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "e2e/program_under_test.h"
#include "support/file_text.h"
#include "support/postgres_server.h"

namespace lanhe::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Takes one till process through sign-in, a receipt, a database stop, a second receipt and a kill,
// then starts another process on the same sandbox and looks at the rows it delivers. The fixture
// starts the database and adds the chain settings to the sandbox's config before either process
// runs. Receipts go in through the sandbox control; results are read from SQL, the sandbox's
// request log and the program's own log. SQL can be asked only while the server runs, so the
// checks made during the stop use the two logs.
json stamped(const std::string& amount, long stamp) {
    return {{"kind", "receipt"}, {"layout", 1},        {"amount", amount},
            {"remark", "总部"},  {"timestamp", stamp}, {"summary", "汇总" + amount}};
}

class ChainProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PostgresServer::installed())
            GTEST_SKIP() << "Debian's postgresql-15 is not installed (/usr/lib/postgresql/15/bin):"
                            " bash scripts/setup.sh installs it";
        ASSERT_TRUE(sandbox.ready());
        server = std::make_unique<test::PostgresServer>();
        // Appending keeps the sandbox's own settings. The password is a plain word, so the log can
        // be searched for it at the end.
        std::ofstream(sandbox.config_path(), std::ios::app)
            << "\n[chain]\nconnection = " << server->connection("password=s3cret")
            << "\nshop = 一号店\ntill = 收银1\n";
    }
    void TearDown() override {
        // The server is null when SetUp skipped or failed early; TearDown still runs then, and the
        // control is left alone.
        if (server) {
            EXPECT_EQ(control().violation_count(), 0);
        }
    }

    SandboxControl& control() { return sandbox.control(); }
    bool signed_in() {
        return pump_until([&] { return !control().latest_uuid().empty(); }) &&
               control().confirm("web") && control().wait_for_request("/synccheck", 10s);
    }
    long held() const { return std::stol(server->query("SELECT count(*) FROM lanhe.receipts")); }
    // to_regclass gives NULL for a table that does not exist instead of an error, so this can be
    // polled before the program has made its tables.
    bool tables_made() const {
        return server->query("SELECT to_regclass('lanhe.tills') IS NOT NULL") == "t";
    }

    SandboxProcess sandbox{{.hold_ms = 3000, .demo = false, .extra_arguments = {}}};
    std::unique_ptr<test::PostgresServer> server;
};

TEST_F(ChainProgramTest, ReceiptsReachTheHeadOfficeOnceThroughAStopAndAKill) {
    std::string log;
    {
        ProgramProcess till(sandbox);
        ASSERT_TRUE(till.started());
        ASSERT_TRUE(signed_in());
        ASSERT_FALSE(control().push(stamped("12.50", 1766300001)).empty());
        // The count waits behind tables_made(), since lanhe.receipts may not exist at first.
        ASSERT_TRUE(pump_until([&] { return tables_made() && held() == 1; }, 30s));
        EXPECT_EQ(server->query("SELECT status LIKE '正在监控收款%' FROM lanhe.tills"), "t");

        server->stop();
        // Taken before the push, so the first receipt's announcement is not counted.
        const long before = last_seq(control());
        ASSERT_FALSE(control().push(stamped("3.00", 1766300002)).empty());
        // Announced as ever with the head office away.
        ASSERT_TRUE(pump_until([&] { return !receipts_spoken(control(), before).empty(); }));
        EXPECT_EQ(receipts_spoken(control(), before),
                  std::vector<std::string>{"微信收款到账三元，欢迎再次光临！"});
        ASSERT_TRUE(pump_until(
            [&] {
                return read_file(till.folder() / "lanhe-monitor.log")
                           .find("the head office cannot be reached") != std::string::npos;
            },
            30s));
        // SIGKILL cannot be caught: no closing code runs, and the second receipt must already be
        // stored to be sent later.
        ASSERT_EQ(::kill(till.pid(), SIGKILL), 0);
        ASSERT_EQ(till.wait_for_exit(5s), -1);
        log = read_file(till.folder() / "lanhe-monitor.log");
    }
    server->start();
    ProgramProcess next(sandbox);
    ASSERT_TRUE(next.started());
    ASSERT_TRUE(pump_until([&] { return held() == 2; }, 30s));
    // Amounts sort as text, "12.50" before "3.00"; a receipt sent twice would show its amount
    // twice.
    EXPECT_EQ(server->query("SELECT string_agg(amount_text, ',' ORDER BY amount_text)"
                            " FROM lanhe.receipts"),
              "12.50,3.00");
    // The masked form proves the connection was logged at all; without it, the missing password
    // would prove nothing.
    EXPECT_NE(log.find("password=***"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

}  // namespace
}  // namespace lanhe::testing
