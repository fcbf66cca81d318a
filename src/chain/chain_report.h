#pragma once
// `lanhe-monitor --chain-report FROM TO FILE`: the head office's figures of every till of the
// chain for the business days FROM to TO (YYYY-MM-DD, both included), as CSV for a
// spreadsheet, read from the server `[chain] connection` names, without a window. One row a
// day, shop and till: 笔数, 合计 (yuan), 未监控 minutes, the till's last sign of life.
#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "chain/chain_error.h"
#include "ledger/business_day.h"
#include "platform/config.h"

namespace lanhe {

struct ChainReportRequest {
    Day from;
    Day to;
    std::string file;  // file-system encoding; "-" for standard output
};

// The three arguments after "--chain-report"; the error says which is wrong.
Outcome<ChainReportRequest, ChainError> parse_chain_report_arguments(
    const std::vector<std::string>& arguments);

// The rows of a report as the server gives them (GBK texts); `now` ends the spans still open.
struct ChainReportRow {
    Day day;
    Text shop;
    Text till;
    std::int64_t count = 0;
    std::int64_t fen = 0;
    std::int64_t unwatched_minutes = 0;  // begun minutes, so that a short gap shows
    Text last_seen;                      // "2026-12-21 15:30:05", local time; empty: never
};

// Where the report places its figures: business days as the tills count them, local times, and
// the instant that ends the spans still open.
struct ReportPlace {
    std::chrono::minutes day_starts{0};
    const LocalZone& zone;
    std::chrono::system_clock::time_point now;
};

// Reads the rows from the server; the error is the server's reason (GBK).
Outcome<std::vector<ChainReportRow>, ChainError> read_chain_report(const std::string& connection,
                                                                   Day from, Day to,
                                                                   const ReportPlace& place);

// The same from `[chain] connection`, with the till's limits; fails for no chain.
using ChainReportOutcome = Outcome<std::vector<ChainReportRow>, ChainError>;
ChainReportOutcome read_chain_figures(const ChainSettings& chain, Day from, Day to,
                                      const ReportPlace& place);

// Writes the report: the exit code, 0 when written, 1 when there is no chain, the server
// cannot be reached or the file not written, with the reason on `errors` (UTF-8).
int run_chain_report(const ChainReportRequest& request, const ChainSettings& chain,
                     const ReportPlace& place, std::ostream& out, std::ostream& errors);

// The CSV of the rows, with its header.
void write_chain_report_csv(const std::vector<ChainReportRow>& rows, std::ostream& out);

}  // namespace lanhe
