#pragma once
// A till of a chain against a PostgreSQL server of the test's own: a ledger that owes the
// chain, a fake clock for the pauses, a log in a file, and the server's rows counted.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "chain/chain_sender.h"
#include "support/fake_clock.h"
#include "support/postgres_server.h"
#include "support/temp_ledger.h"
#include "support/wait_until.h"
#include "text/encoding.h"

namespace lanhe {

class ChainTill : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PostgresServer::installed())
            GTEST_SKIP() << "Debian's postgresql-15 is not installed (/usr/lib/postgresql/15/bin):"
                            " bash scripts/setup.sh installs it";
        server_ = std::make_unique<test::PostgresServer>();
        log_.open(log_path());
    }

    std::string log_path() const { return ledger_.path() + ".log"; }
    std::string log_text() const {
        std::ostringstream text;
        text << std::ifstream(log_path()).rdbuf();
        return text.str();
    }

    ChainSenderOptions options(const std::string& till = "收银1") const {
        ChainSenderOptions options;
        options.connection = server_->connection("password=s3cret");
        options.name = {gbk("一号店"), gbk(till)};
        options.limits.statement_timeout = std::chrono::milliseconds(2000);
        return options;
    }
    std::unique_ptr<ChainSender> start(Ledger& ledger, const std::string& till = "收银1") {
        return std::make_unique<ChainSender>(options(till), ledger, clock_, &log_);
    }

    LedgerReceipt receipt(int n, const std::string& amount = "12.50") const {
        LedgerReceipt r;
        r.amount = amount;
        r.time_text = gbk("2023-11-15 06:13:20");
        r.remark = gbk("谢谢老板");
        r.match_code = "M" + std::to_string(n);
        r.key = r.match_code;
        r.arrived = clock_.system_now();
        r.user_name = "@abc";
        r.nickname = gbk("澜禾小店");
        return r;
    }

    long server_count(const std::string& table = "lanhe.receipts") const {
        return std::stol(server_->query("SELECT count(*) FROM " + table));
    }
    bool tables_made() const {
        return server_->query("SELECT to_regclass('lanhe.receipts') IS NOT NULL") == "t";
    }
    static std::int64_t owed(Ledger& ledger) { return ledger.owed_summary().value().count; }
    bool drained(Ledger& ledger, long receipts) const {
        return tables_made() && owed(ledger) == 0 && server_count() == receipts;
    }
    // Moves the fake clock on until `done`: the sender's pauses after failures pass.
    bool advance_until(const std::function<bool()>& done) {
        return test::wait_until([&] {
            clock_.advance(std::chrono::seconds(10));
            return done();
        });
    }

    testing::FakeClock clock_;
    testing::TempLedger ledger_{clock_, {}, true};
    std::unique_ptr<test::PostgresServer> server_;
    Log log_;
};

}  // namespace lanhe
