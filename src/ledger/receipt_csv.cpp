#include "ledger/receipt_csv.h"

#include <cstring>
#include <fstream>
#include <ostream>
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

Outcome<std::size_t> export_receipts_csv(const std::vector<LedgerReceipt>& receipts,
                                         const std::string& file, std::ostream& standard_output) {
    if (file == "-") {
        write_receipts_csv(receipts, standard_output);
        standard_output.flush();
        if (!standard_output)
            return Outcome<std::size_t>::failure("cannot write to standard output");
        return Outcome<std::size_t>::success(receipts.size());
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) write_receipts_csv(receipts, out);
    if (out) out.close();
    if (!out)
        return Outcome<std::size_t>::failure(
            utf8_to_gbk("cannot write \"" + file + "\": " + std::strerror(errno)));
    return Outcome<std::size_t>::success(receipts.size());
}

}  // namespace lanhe
