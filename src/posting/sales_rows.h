// Turning one line of the sales file into one row of the sales work table (robrd\d01, area 4):
// the article is looked up in the stock table (area 2) by the register's code, the unit price and
// the VAT contained in the line value are computed, and the row is appended. A line whose article
// is not found (or whose numbers do not fit the work table) is not posted: it is announced in the
// activity log and written to the error log, as is a line that looks like a sale but cannot be
// read whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "platform/file_system.h"
#include "posting/posting_run.h"
#include "tables/table.h"
#include "tables/work_areas.h"

namespace rd {

// `value` as the table layer stores it in numeric field `name` of `table`: rounded to the field's
// decimals, halves away from zero (unchanged when there is no such field).
platform::Decimal stored_in(tables::Table& table, std::string_view name,
                            const platform::Decimal& value);

// The code the register sends for an article, as the stock table knows it: a code of exactly five
// characters (trailing blanks aside) becomes "28" + the five + six blanks when the stock table has
// KOD13 and the company uses short in-store codes (short_in_store_codes).
std::string stock_code(tables::WorkAreas& areas, platform::FileSystem& fs, tables::Table& stock,
                       const std::string& code);

// Positions the stock table on the article of `code` (13 characters or more) for the current
// register; true when found. Order 2 (descending KOD13 + MAG) with KOD13, order 1 (MAG + INDEKS)
// without it. The warehouse is the first non-blank character of PS_MAG, "1" when it is blank;
// with KOD13 it is used only when J_NAZWA contains "KOD13" (else the highest warehouse carrying
// the code is taken).
bool find_article(const Context& ctx, tables::Table& stock, const std::string& code);

// Interprets one sales line (without its CR LF) and appends its row to the sales work table.
// REQUIRES: the tables open as after INIT_DBF; the run's P1 counts its rows (0 before the
// first), M_NRD holds the candidate number, M_DATA the document date.
// True when a row was appended (M_MAG, M_INDEKS set, P1 advanced, the line kept in
// accepted_sales_lines); false for an ignored line (no message) or a rejected one (activity log,
// BLAD = the line, an error-log record). A code not found as written is looked up in the other
// forms the article line can have sent it under (sent_code_forms.h) and taken when exactly one
// finds an article. A line with the first three ";" of a sale that cannot be read whole is
// rejected under a note "Wiersz nieczytelny"; a line with fewer ";" is ignored.
bool ADD_WIERSZ(PostingRun& run, std::string_view line);

}  // namespace rd
