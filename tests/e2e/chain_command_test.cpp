// `lanhe-monitor --chain-schema` and `--chain-report FROM TO FILE`, the real executable with no
// display: the schema a head office runs, the report from a real PostgreSQL 15 over verified
// TLS, exit code 2 for bad arguments and 1 for a server away, the password never printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/bare_program.h"
#include "support/file_text.h"
#include "support/postgres_server.h"

namespace lanhe {
namespace {

namespace fs = std::filesystem;

using testing::CommandRun;
using testing::read_file;

class ChainCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PostgresServer::installed())
            GTEST_SKIP() << "Debian's postgresql-15 is not installed (/usr/lib/postgresql/15/bin):"
                            " bash scripts/setup.sh installs it";
        fs::create_directories(folder_);
        server_ = std::make_unique<test::PostgresServer>();
        use_connection(server_->connection("password=s3cret"));
    }
    void TearDown() override { fs::remove_all(folder_); }

    void use_connection(const std::string& connection) {
        std::ofstream(folder_ / "config.ini")
            << "[ledger]\npath = " << (folder_ / "receipts.sqlite3").string()
            << "\n[chain]\nconnection = " << connection << "\nshop = 一号店\ntill = 收银1\n";
    }

    CommandRun run(const std::vector<std::string>& arguments) {
        return testing::run_bare_program(folder_, arguments);
    }

    fs::path folder_ = fs::current_path() / "chain-command";
    std::unique_ptr<test::PostgresServer> server_;
};

TEST_F(ChainCommandTest, TheSchemaRunsOnTheServerAndTheReportReadsIt) {
    const CommandRun schema = run({"--chain-schema"});
    ASSERT_EQ(schema.exit_code, 0) << schema.errors;
    std::ofstream(folder_ / "schema.sql") << schema.out;
    // As the database's administrator runs it, twice over: every statement may run again.
    for (int twice = 0; twice < 2; ++twice) server_->query(schema.out + "SELECT 1");
    EXPECT_EQ(server_->query("SELECT privilege_type FROM information_schema.role_table_grants"
                             " WHERE grantee = 'lanhe_till' AND table_name = 'receipts'"
                             " ORDER BY 1"),
              "INSERT\nSELECT");
    server_->query("INSERT INTO lanhe.tills VALUES ('一号店', '收银1', now(), 0, '')");

    const CommandRun report = run({"--chain-report", "2026-12-20", "2026-12-21", "december.csv"});
    EXPECT_EQ(report.exit_code, 0) << report.errors;
    EXPECT_NE(report.errors.find("2 rows written to december.csv"), std::string::npos)
        << report.errors;
    const std::string csv = read_file(folder_ / "december.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF日期,门店,收银台,笔数,合计,未监控分钟,最后联系\r\n", 0), 0u);
    EXPECT_NE(csv.find("2026-12-21,一号店,收银1,0,0.00,0,"), std::string::npos) << csv;
    EXPECT_EQ(run({"--chain-report", "2026-12-20", "2026-12-21", "-"}).out, csv);
}

TEST_F(ChainCommandTest, BadArgumentsAreTwoAndAServerAwayIsOneWithThePasswordKept) {
    const CommandRun bad = run({"--chain-report", "2026-12-31", "2026-12-01", "-"});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.errors.find("comes after TO"), std::string::npos) << bad.errors;
    EXPECT_EQ(run({"--chain-schema", "extra"}).exit_code, 2);

    server_->stop();
    const CommandRun away = run({"--chain-report", "2026-12-01", "2026-12-31", "-"});
    EXPECT_EQ(away.exit_code, 1);
    EXPECT_NE(away.errors.find("the head office cannot be reached"), std::string::npos)
        << away.errors;
    EXPECT_EQ(away.errors.find("s3cret"), std::string::npos) << away.errors;
    EXPECT_EQ(away.out, "");
}

}  // namespace
}  // namespace lanhe
