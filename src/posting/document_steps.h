// Steps of the sales document builder (sales_document.cc) that the start after a stop uses to
// finish the run the stop cut short (posting_resume.h): the same writes, the same journal entries
// and the same messages as in an uninterrupted run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "exchange/sales_file_lines.h"
#include "exchange/sales_file_stamp.h"
#include "platform/decimal.h"
#include "posting/posting_run.h"
#include "tables/table.h"

namespace rd {

// Posts `sales` under the posting journal the caller began for the sales file stamped `stamp`:
// the file remembered as posted for the register, WIRA_SD, the document's name into `document`
// (may be null; empty when none was written), the journal ended. The result of WIRA_SD.
bool post_journaled_sales(PostingRun& run, const SalesFileStamp& stamp,
                          const std::vector<SalesFileLine>& sales, std::string* document);

// Steps 4 to 6 for the work-table row `rows` (row `n` of the document run.M_RD + run.M_NRD whose
// header is record `header`): the line, its share of the header totals, the stock change, each
// journaled; a sale that cannot be written is named (its line is run.accepted_sales_lines[n-1]).
// True when its line stands in the document.
// REQUIRES: the journal's LINIA entry for row `n` written, with the line table's record count
// `lines_before`; the stock table in order 1.
bool write_row(PostingRun& run, uint32_t header, tables::Table& rows, int n, uint32_t lines_before);

// Step 6 alone for row `n`: `q` off the stock record `stock_record` (0: not found) of `warehouse`
// and `index`, journaled (ZDJECIE, STAN); a change that cannot be made is noted in the error log
// and the activity log.
void take_row_off_stock(PostingRun& run, int n, uint32_t stock_record, const platform::Decimal& q,
                        const std::string& warehouse, const std::string& index);

// Step 7: NETTO and VAT of header record `header` rounded to two decimals. False when the header
// is gone or stays locked.
bool round_totals(Context& ctx, uint32_t header);

}  // namespace rd
