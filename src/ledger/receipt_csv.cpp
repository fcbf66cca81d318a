#include "ledger/receipt_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string_view>

#include "text/encoding.h"

namespace lanhe {
namespace {

const char* const BOM = "\xEF\xBB\xBF";
const char* const HEADER = "日期,时间,金额,留言,对码,账户";

std::string quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string outside_field(const Text& gbk) {
    return quoted(guarded_field(gbk_to_utf8(gbk)));
}

void write_row(const LedgerReceipt& receipt, std::ostream& out) {
    out << day_text(receipt.day) << ',' << receipt.clock_text << ','
        << outside_field(receipt.amount) << ',' << outside_field(receipt.remark) << ','
        << outside_field(receipt.match_code) << ',' << outside_field(receipt.nickname) << "\r\n";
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

void write_receipts_csv(const std::vector<LedgerReceipt>& receipts, std::ostream& out) {
    out << BOM << HEADER << "\r\n";
    for (const LedgerReceipt& receipt : receipts) write_row(receipt, out);
}

namespace {

bool write_whole(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Writes `content` to `file`, which must be a regular file or none yet: a FIFO or a device is
// opened without waiting (O_NONBLOCK) and refused, so that no reader that never comes blocks
// the export. The reason it failed (GBK); empty when written.
Text write_regular_file(const std::string& file, const std::string& content) {
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == ENXIO ? Text("a FIFO without a reader: only a regular file is written")
                              : utf8_to_gbk(std::strerror(errno));
    struct stat info {};
    Text problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        problem = "not a regular file: only a regular file is written";
    else if (::ftruncate(fd, 0) != 0 || !write_whole(fd, content))
        problem = utf8_to_gbk(std::strerror(errno));
    if (::close(fd) != 0 && problem.empty()) problem = utf8_to_gbk(std::strerror(errno));
    return problem;
}

}  // namespace

Outcome<std::size_t> export_receipts_csv(const std::vector<LedgerReceipt>& receipts,
                                         const std::string& file, std::ostream& standard_output) {
    if (file == "-") {
        write_receipts_csv(receipts, standard_output);
        standard_output.flush();
        if (!standard_output)
            return Outcome<std::size_t>::failure("cannot write to standard output");
        return Outcome<std::size_t>::success(receipts.size());
    }
    std::ostringstream csv;
    write_receipts_csv(receipts, csv);
    const Text problem = write_regular_file(file, csv.str());
    if (!problem.empty()) return Outcome<std::size_t>::failure(problem);
    return Outcome<std::size_t>::success(receipts.size());
}

}  // namespace lanhe
