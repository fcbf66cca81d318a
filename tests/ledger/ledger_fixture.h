/*
 * Gives the ledger tests a file path private to one test, a clock that stands still until the test
 * moves it, and receipts stamped from that clock. Ledgers opened here share the one path, so a
 * later one reads back what an earlier one kept, as after a restart. A ledger reads the fixture's
 * clock while it lives, so it has to end before the fixture does.
 */
#pragma once
// A ledger file in a fresh temporary folder, a clock the test sets and a shop in UTC+8.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ledger/ledger.h"
#include "text/encoding.h"

namespace lanhe {

class FakeClock final : public Clock {
public:
    std::chrono::steady_clock::time_point steady_now() const override { return {}; }
    std::chrono::system_clock::time_point system_now() const override { return now; }
    // Returns at once and leaves now as it was; the result only says whether a stop was requested.
    bool sleep_for(std::chrono::milliseconds, const StopSignal& stop) override {
        return !stop.stop_requested();
    }

    std::chrono::system_clock::time_point now;
};

// An instant given as the shop's local time in UTC+8.
inline std::chrono::system_clock::time_point china_time(int y, unsigned m, unsigned d, int hour,
                                                        int minute, int second = 0) {
    using namespace std::chrono;
    // The hours may go negative: 03:30 on the 22nd is minus 5 hours plus 30 minutes, which gives
    // 19:30 UTC on the 21st.
    return sys_days(year(y) / month(m) / day(d)) + hours(hour - 8) + minutes(minute) +
           seconds(second);
}

inline Day day_of(int y, unsigned m, unsigned d) {
    return Day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

class LedgerFolder : public testing::Test {
protected:
    LedgerFolder()
        : folder_(std::filesystem::temp_directory_path() /
                  ("lanhe-ledger-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name())),
          path_((folder_ / "shop" / "receipts.sqlite3").string()) {
        // A process id can come round again, so leftovers under the same name are cleared first.
        std::filesystem::remove_all(folder_);
        clock_.now = china_time(2026, 12, 21, 15, 30);
    }
    ~LedgerFolder() override { std::filesystem::remove_all(folder_); }

    LedgerOptions options(std::chrono::minutes day_starts = std::chrono::minutes(0)) const {
        return {path_, day_starts, std::chrono::milliseconds(0)};
    }
    std::unique_ptr<Ledger> open(std::chrono::minutes day_starts = std::chrono::minutes(0)) {
        return std::make_unique<Ledger>(options(day_starts), clock_, zone_);
    }

    // A receipt arriving now, keyed by its match code (the whole notice without one).
    LedgerReceipt receipt(const std::string& amount, const std::string& match_code,
                          const std::string& remark_utf8 = "谢谢老板") const {
        LedgerReceipt r;
        r.amount = amount;
        r.time_text = gbk("2026-12-21 15:30:00");
        r.remark = gbk(remark_utf8);
        r.match_code = match_code;
        // Without a code, two notices differ in key only by amount and remark, not by time.
        r.key = match_code.empty() ? gbk("收款金额：￥") + amount + remark_utf8 : match_code;
        r.arrived = clock_.now;
        r.user_name = "@abc123";
        r.nickname = gbk("澜禾小店");
        return r;
    }

    std::filesystem::path folder_;
    std::string path_;
    FakeClock clock_;
    FixedZone zone_{std::chrono::hours(8)};
};

}  // namespace lanhe
