#pragma once
// A receipt ledger in a real SQLite file in a fresh folder of its own, for a shop in UTC+8;
// the folder goes with the object.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "ledger/ledger.h"
#include "support/scratch_folder.h"

namespace lanhe::testing {

class TempLedger {
public:
    // `owes_chain`: a till of a chain, whose ledger keeps the outbox.
    explicit TempLedger(const Clock& clock, std::chrono::minutes day_starts = {},
                        bool owes_chain = false)
        : folder_(made_folder()),
          path_((folder_ / "receipts.sqlite3").string()),
          clock_(clock),
          day_starts_(day_starts),
          owes_chain_(owes_chain),
          ledger_(open()) {}
    ~TempLedger() {
        ledger_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    Ledger& operator*() { return *ledger_; }
    Ledger* operator->() { return ledger_.get(); }
    const std::string& path() const { return path_; }
    const LocalZone& zone() const { return zone_; }
    // Another ledger on the same file: the next process.
    std::unique_ptr<Ledger> open() const {
        return std::make_unique<Ledger>(
            LedgerOptions{.path = path_, .day_starts = day_starts_, .owes_chain = owes_chain_},
            clock_, zone_);
    }

private:
    static std::filesystem::path made_folder() { return test::made_scratch_folder("lanhe-ledger"); }

    std::filesystem::path folder_;
    std::string path_;
    const Clock& clock_;
    std::chrono::minutes day_starts_;
    bool owes_chain_;
    FixedZone zone_{std::chrono::hours(8)};
    std::unique_ptr<Ledger> ledger_;
};

}  // namespace lanhe::testing
