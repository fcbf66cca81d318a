/*
 * Turns what the tills sent to the head office's server into one row a day, shop and till, for a
 * caller or as CSV. Three queries in one transaction fill a map under UTF-8 keys: the tills, the
 * receipt totals and the unwatched spans, and whichever meets a key first makes its row. Texts
 * become GBK as they enter a row and UTF-8 again when written out. A connection or query that
 * throws ends in a failure with its reason, not in a partial report.
 */
#include "chain/chain_report.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <tuple>

#include <pqxx/pqxx>

#include "chain/chain_connection.h"
#include "ledger/receipt_csv.h"
#include "text/encoding.h"

namespace lanhe {
namespace {

using namespace std::chrono;

const char* const USAGE =
    "usage: lanhe-monitor --chain-report FROM TO FILE (dates as YYYY-MM-DD, "
    "FILE - for standard output)";

// Starts with the UTF-8 byte order mark, by which a spreadsheet knows the encoding. The columns
// must keep the order in which write_chain_report_csv writes them.
const char* const HEADER = "\xEF\xBB\xBF日期,门店,收银台,笔数,合计,未监控分钟,最后联系\r\n";

// A receipt whose amount_fen is NULL is counted but adds nothing; a group of such receipts alone
// sums to NULL, hence the coalesce. PostgreSQL sums bigint as numeric, hence the cast back.
const char* const DAY_TOTALS =
    "SELECT business_day::text, shop, till, count(*), coalesce(sum(amount_fen), 0)::bigint"
    " FROM lanhe.receipts WHERE business_day BETWEEN $1::date AND $2::date"
    " GROUP BY 1, 2, 3";

const char* const TILLS =
    "SELECT shop, till, (extract(epoch FROM last_seen) * 1000)::bigint FROM lanhe.tills";

// A span's end is the least of its rows' ends; 'infinity' while it lasts.
const char* const SPANS =
    "SELECT shop, till, (extract(epoch FROM started_at) * 1000)::bigint,"
    " CASE WHEN min(ended_at) = 'infinity' THEN NULL"
    " ELSE (extract(epoch FROM min(ended_at)) * 1000)::bigint END"
    " FROM lanhe.unwatched WHERE started_at < to_timestamp($1::bigint / 1000.0)"
    " GROUP BY shop, till, started_at HAVING min(ended_at) > to_timestamp($2::bigint / 1000.0)";

using Key = std::tuple<std::string, std::string, std::string>;  // day, shop, till (UTF-8)

system_clock::time_point instant_of(std::int64_t ms) {
    return system_clock::time_point(milliseconds(ms));
}

std::int64_t ms_of(system_clock::time_point at) {
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
}

// The local time is first taken as if it were UTC to find a near offset, then the offset at the
// instant so found is used, which matters close to a clock change. With day_starts at 240 minutes
// and an offset of +8 h, 2026-12-21 begins at 20:00 UTC on 2026-12-20.
system_clock::time_point day_begins(Day day, const ReportPlace& place) {
    const auto local = sys_days(day) + place.day_starts;
    return local - place.zone.offset_at(local - place.zone.offset_at(local));
}

Day next_day(Day day) {
    return Day(sys_days(day) + days(1));
}

// Both ends are included, so 1 to 3 March gives three days. FROM after TO gives an empty list,
// which add_spans cannot take, as it reads front() and back().
std::vector<Day> days_of(Day from, Day to) {
    std::vector<Day> all;
    for (Day day = from; sys_days(day) <= sys_days(to); day = next_day(day)) all.push_back(day);
    return all;
}

// A day start of zero makes business_day give the calendar day, so that the date fits the clock
// time beside it.
Text seen_text(system_clock::time_point at, const LocalZone& zone) {
    return day_text(business_day(at, zone, minutes(0))) + " " + local_clock_text(at, zone);
}

// The sign is kept apart because division loses it: -5 fen is 0 whole yuan and must read -0.05.
// Cents below ten get a leading zero, so 1205 fen reads 12.05.
std::string yuan_text(std::int64_t fen) {
    const std::string sign = fen < 0 ? "-" : "";
    const std::int64_t whole = fen < 0 ? -fen : fen;
    const std::string cents = std::to_string(whole % 100);
    return sign + std::to_string(whole / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

struct Gathered {
    std::map<Key, ChainReportRow> rows;
    std::map<std::pair<std::string, std::string>, Text> seen;
};

// Makes the row with zero figures when the key is new and leaves the figures alone otherwise, so
// the queries may run in any order. With the day first in the key as year-month-day text, the
// map's order is that of the dates.
ChainReportRow& row_of(Gathered& gathered, Day day, const std::string& shop,
                       const std::string& till) {
    ChainReportRow& row = gathered.rows[{day_text(day), shop, till}];
    row.day = day;
    row.shop = utf8_to_gbk(shop);
    row.till = utf8_to_gbk(till);
    return row;
}

void add_day_totals(pqxx::work& work, Day from, Day to, Gathered& gathered) {
    for (const auto& r : work.exec_params(DAY_TOTALS, day_text(from), day_text(to))) {
        const auto day = parse_day(r[0].as<std::string>());
        if (!day.ok()) continue;
        ChainReportRow& row =
            row_of(gathered, day.value(), r[1].as<std::string>(), r[2].as<std::string>());
        row.count = r[3].as<std::int64_t>();
        row.fen = r[4].as<std::int64_t>();
    }
}

// Shares each span out among the business days it touches: with days that begin at midnight, a gap
// from 23:50 to 00:10 gives ten minutes to either day.
void add_spans(pqxx::work& work, const std::vector<Day>& range, const ReportPlace& place,
               Gathered& gathered) {
    const auto first = day_begins(range.front(), place);
    const auto last = day_begins(next_day(range.back()), place);
    // The end of the range goes first: $1 bounds the spans' starts and $2 their ends, so a span
    // that began before FROM but reaches into it is found too.
    for (const auto& r : work.exec_params(SPANS, ms_of(last), ms_of(first))) {
        const auto start = instant_of(r[2].as<std::int64_t>());
        const auto end = r[3].is_null() ? place.now : instant_of(r[3].as<std::int64_t>());
        for (const Day day : range) {
            const auto from = std::max(start, day_begins(day, place));
            const auto to = std::min(end, day_begins(next_day(day), place));
            // The span does not touch this day; without the skip the difference would be negative
            // and be taken off the minutes.
            if (to <= from) continue;
            // Whole seconds are rounded up to minutes span by span: 60 s gives 1, 61 s gives 2,
            // and two gaps of 10 s on one day give 2.
            row_of(gathered, day, r[0].as<std::string>(), r[1].as<std::string>())
                .unwatched_minutes += (duration_cast<seconds>(to - from).count() + 59) / 60;
        }
    }
}

void add_tills(pqxx::work& work, const std::vector<Day>& range, const ReportPlace& place,
               Gathered& gathered) {
    for (const auto& r : work.exec(TILLS)) {
        const std::string shop = r[0].as<std::string>();
        const std::string till = r[1].as<std::string>();
        gathered.seen[{shop, till}] = seen_text(instant_of(r[2].as<std::int64_t>()), place.zone);
        for (const Day day : range) row_of(gathered, day, shop, till);  // a silent day shows
    }
}

}  // namespace

Outcome<ChainReportRequest, ChainError> parse_chain_report_arguments(
    const std::vector<std::string>& arguments) {
    using Result = Outcome<ChainReportRequest, ChainError>;
    constexpr ChainError BAD = ChainError::bad_arguments;
    if (arguments.size() != 3) return Result::failure(BAD, USAGE);
    const auto from = parse_day(arguments[0]);
    if (!from.ok()) return Result::failure(BAD, "FROM: " + from.error());
    const auto to = parse_day(arguments[1]);
    if (!to.ok()) return Result::failure(BAD, "TO: " + to.error());
    if (sys_days(to.value()) < sys_days(from.value()))
        return Result::failure(BAD, "FROM " + arguments[0] + " comes after TO " + arguments[1]);
    // Bounds the rows, as add_tills makes one for every day and till: a difference of 3660 days
    // passes, 3661 fails.
    if (sys_days(to.value()) - sys_days(from.value()) > days(3660))
        return Result::failure(BAD, "FROM to TO spans more than ten years");
    if (arguments[2].empty()) return Result::failure(BAD, std::string("FILE is empty; ") + USAGE);
    return Result::success({from.value(), to.value(), arguments[2]});
}

// FROM must not come after TO; parse_chain_report_arguments checks this for the command line,
// other callers see to it themselves.
ChainReportOutcome read_chain_report(const std::string& connection, Day from, Day to,
                                     const ReportPlace& place) {
    using Result = ChainReportOutcome;
    const std::vector<Day> range = days_of(from, to);
    Gathered gathered;
    try {
        pqxx::connection server(connection);
        pqxx::work work(server);
        add_tills(work, range, place, gathered);
        add_day_totals(work, from, to, gathered);
        add_spans(work, range, place, gathered);
        work.commit();
    } catch (const std::exception& error) {
        return Result::failure(ChainError::server, utf8_to_gbk(error.what()));
    }
    std::vector<ChainReportRow> rows;
    for (auto& [key, row] : gathered.rows) {
        const auto seen = gathered.seen.find({std::get<1>(key), std::get<2>(key)});
        // A till with receipts or spans but no line in lanhe.tills keeps an empty last_seen.
        if (seen != gathered.seen.end()) row.last_seen = seen->second;
        rows.push_back(row);
    }
    return Result::success(std::move(rows));
}

ChainReportOutcome read_chain_figures(const ChainSettings& chain, Day from, Day to,
                                      const ReportPlace& place) {
    if (!chain.configured())
        return ChainReportOutcome::failure(ChainError::no_chain,
                                           "no [chain] connection in the configuration");
    const auto connection = till_connection_string(chain.connection, {});
    if (!connection.ok()) return connection.as_failure();
    const auto rows = read_chain_report(connection.value(), from, to, place);
    if (rows.ok()) return rows;
    // The server's reason is GBK already, so the UTF-8 part alone is converted before the two are
    // joined.
    return ChainReportOutcome::failure(rows.code(),
                                       utf8_to_gbk("the head office cannot be reached (" +
                                                   masked_connection(chain.connection) + "): ") +
                                           rows.error());
}

void write_chain_report_csv(const std::vector<ChainReportRow>& rows, std::ostream& out) {
    out << HEADER;
    for (const ChainReportRow& row : rows)
        out << day_text(row.day) << ',' << csv_field(gbk_to_utf8(row.shop)) << ','
            << csv_field(gbk_to_utf8(row.till)) << ',' << row.count << ',' << yuan_text(row.fen)
            << ',' << row.unwatched_minutes << ',' << row.last_seen << "\r\n";
}

int run_chain_report(const ChainReportRequest& request, const ChainSettings& chain,
                     const ReportPlace& place, std::ostream& out, std::ostream& errors) {
    if (!chain.configured()) {
        errors << "lanhe-monitor: no [chain] connection in the configuration\n";
        return 1;
    }
    const auto connection = till_connection_string(chain.connection, {});
    const auto rows = connection.ok()
                          ? read_chain_report(connection.value(), request.from, request.to, place)
                          : ChainReportOutcome(connection.as_failure());
    if (!rows.ok()) {
        errors << "lanhe-monitor: the head office cannot be reached ("
               << masked_connection(chain.connection) << "): " << gbk_to_utf8(rows.error()) << "\n";
        return 1;
    }
    if (request.file == "-") {
        write_chain_report_csv(rows.value(), out);
        // Pushes the buffered rows out so that a failed write shows in the stream's state, which
        // decides the exit code.
        out.flush();
        return out ? 0 : 1;
    }
    // Opened once the rows are there, so that a server that cannot be reached leaves an earlier
    // report untouched. Binary mode keeps the line ends as written.
    std::ofstream file(request.file, std::ios::binary | std::ios::trunc);
    if (file) write_chain_report_csv(rows.value(), file);
    // Closing writes what is still buffered and marks the stream on failure, so a disk that fills
    // up at the end is caught by the check below.
    if (file) file.close();
    if (!file) {
        errors << "lanhe-monitor: cannot write \"" << request.file << "\": " << std::strerror(errno)
               << "\n";
        return 1;
    }
    errors << rows.value().size() << " rows written to " << request.file << "\n";
    return 0;
}

}  // namespace lanhe
