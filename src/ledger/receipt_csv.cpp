/*
 * Turns receipts and unwatched spans into one CSV table and delivers it to a stream or a regular
 * file. write_receipts_csv merges both kinds with arrival_order, takes the zone offset for the
 * title from the first entry, then writes one line per entry. Text from outside passes through
 * three steps in a fixed order: GBK to UTF-8, the guard against formulas, then CSV quoting.
 * export_receipts_csv picks the target and reports the number of receipts, spans not counted.
 */
#include "ledger/receipt_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string_view>

#include "ledger/arrival_order.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

const char* const BOM = "\xEF\xBB\xBF";

// Quotes only where a comma, quote or line break requires it, and doubles inner quotes: a"b
// becomes "a""b".
std::string quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The guard has to come first: it looks at the first character, which after quoting could be the
// quote mark.
std::string outside_field(const Text& gbk) {
    return quoted(guarded_field(gbk_to_utf8(gbk)));
}

// The arrival columns name one zone: the one of the first entry. A time at another offset (a
// change to or from summer time within the days) carries its own.
class ArrivalClock {
public:
    ArrivalClock(const LocalZone& zone, std::chrono::system_clock::time_point first)
        : zone_(zone), offset_(zone.offset_at(first)) {}

    std::string title() const { return "到账时间（本机时区 " + utc_offset_text(offset_) + "）"; }
    std::string text(std::chrono::system_clock::time_point when) const {
        const std::chrono::seconds offset = zone_.offset_at(when);
        const std::string shown = local_time_text(when, zone_);
        return offset == offset_ ? shown : shown + " " + utc_offset_text(offset);
    }

private:
    // Held by reference, so the zone must outlive the clock.
    const LocalZone& zone_;
    std::chrono::seconds offset_;
};

// Nine fields in the order of the title line. An all-digit match code gets its quotes doubled by
// quoted(): 123 is written as "=""123""", which a CSV reader turns back into ="123".
void write_receipt(const LedgerReceipt& receipt, const ArrivalClock& clock, std::ostream& out) {
    out << "收款," << day_text(receipt.day) << ',' << receipt.number << ','
        << outside_field(receipt.time_text) << ',' << clock.text(receipt.arrived) << ','
        << outside_field(receipt.amount) << ',' << outside_field(receipt.remark) << ','
        << quoted(match_code_field(gbk_to_utf8(receipt.match_code))) << ','
        << outside_field(receipt.nickname) << "\r\n";
}

// "未监控", its day and start; the cause and the end where the remark goes.
void write_period(const UnwatchedPeriod& period, const ArrivalClock& clock, std::ostream& out) {
    // cause_text is GBK, so the ending is converted to GBK before joining; outside_field then
    // converts the whole to UTF-8 once.
    const std::string until = period.end ? "，至 " + clock.text(*period.end) : "，仍未监控";
    // The empty fields keep the nine columns aligned: number and payment time before the start,
    // the amount after it, match code and account at the end.
    out << "未监控," << day_text(period.day) << ",,," << clock.text(period.start) << ",,"
        << outside_field(period.cause_text + utf8_to_gbk(until)) << ",,\r\n";
}

// With no entries the current time serves, so that the title still has an offset to name. An entry
// without a receipt must have a period, which is read unchecked.
std::chrono::system_clock::time_point first_time(const std::vector<LedgerEntry>& entries) {
    if (entries.empty()) return std::chrono::system_clock::now();
    const LedgerEntry& first = entries.front();
    return first.receipt ? first.receipt->arrived : first.period->start;
}

}  // namespace

std::string guarded_field(const std::string& utf8) {
    if (utf8.empty() || std::string_view("=+-@\t\r'").find(utf8.front()) == std::string_view::npos)
        return utf8;
    return "'" + utf8;
}

std::string csv_field(const std::string& utf8) {
    return quoted(guarded_field(utf8));
}

std::string match_code_field(const std::string& utf8) {
    // The test for empty is needed because all_of is true for an empty range, which would yield
    // ="" for a receipt without a code.
    const bool digits = !utf8.empty() && std::all_of(utf8.begin(), utf8.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    return digits ? "=\"" + utf8 + "\"" : guarded_field(utf8);
}

void write_receipts_csv(const CsvContent& content, std::ostream& out) {
    const std::vector<LedgerEntry> entries = arrival_order(content.receipts, content.periods);
    const ArrivalClock clock(content.zone, first_time(entries));
    out << BOM << "类别,日期,编号,时间," << clock.title() << ",金额,留言,对码,账户\r\n";
    for (const LedgerEntry& entry : entries) {
        if (entry.receipt)
            write_receipt(*entry.receipt, clock, out);
        else
            write_period(*entry.period, clock, out);
    }
}

namespace {

// write() may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the other
// 6. A call interrupted by a signal is repeated.
bool write_whole(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

}  // namespace

Done<LedgerError> write_regular_file(const std::string& file, const std::string& content) {
    const auto refused = [](Text why) {
        return Failure<LedgerError>{LedgerError::not_written, why};
    };
    // O_TRUNC is left out on purpose of the flags: nothing is emptied until fstat has shown a
    // regular file. Opening a FIFO for writing with O_NONBLOCK fails with ENXIO when it has no
    // reader.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return refused(errno == ENXIO
                           ? Text("a FIFO without a reader: only a regular file is written")
                           : utf8_to_gbk(std::strerror(errno)));
    struct stat info {};
    Text problem;
    // Checks the open descriptor and not the path, so the file examined is the file written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "not a regular file: only a regular file is written";
    else if (::ftruncate(fd, 0) != 0 || !write_whole(fd, content))
        problem = utf8_to_gbk(std::strerror(errno));
    // Some file systems report a failed write only at close. An earlier problem is kept, as it is
    // the cause; its text was made before close() could change errno.
    if (::close(fd) != 0 && problem.empty()) problem = utf8_to_gbk(std::strerror(errno));
    if (!problem.empty()) return refused(problem);
    return Done<LedgerError>::done();
}

Outcome<std::size_t, LedgerError> export_receipts_csv(const CsvContent& content,
                                                      const std::string& file,
                                                      std::ostream& standard_output) {
    using Result = Outcome<std::size_t, LedgerError>;
    if (file == "-") {
        write_receipts_csv(content, standard_output);
        // Pushes buffered output out now, so that a failure shows in the stream's state before it
        // is tested.
        standard_output.flush();
        if (!standard_output)
            return Result::failure(LedgerError::not_written, "cannot write to standard output");
        return Result::success(content.receipts.size());
    }
    // The whole text is built in memory before the target is opened.
    std::ostringstream csv;
    write_receipts_csv(content, csv);
    const auto written = write_regular_file(file, csv.str());
    if (!written.ok()) return written.as_failure();
    return Result::success(content.receipts.size());
}

}  // namespace lanhe
