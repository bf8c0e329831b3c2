// The sales document builder: one posting run turns the sales file of the current register into
// at most one "SD " document in the wholesale database (header, lines, header totals, the stock
// decrease, the document counter) and ends with one activity-log message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "exchange/sales_file_lines.h"
#include "exchange/sales_readout.h"
#include "posting/posting_run.h"
#include "tables/work_areas.h"

namespace rd {

inline constexpr std::string_view kSalesDocumentKind = "SD ";
inline constexpr double kCounterLockWait = 30;  // seconds
inline constexpr double kRecordWait = 15;       // appends, header and stock locks

// The document number as the 8-character text of the NRD fields ("     124").
std::string document_number_text(int64_t number);

// The first number from `first` on that no header of kind `kind` holds (document header table,
// order 1); `first` itself when all up to 99999999 are taken. Reads only, takes no lock.
int64_t first_free_number(tables::WorkAreas& areas, std::string_view kind, int64_t first);

// The posting run for the register after the readout `readout`: makes the run (dated with the
// readout's M_DATA, its BLAD the readout's, messages into `log`) and posts `file` as below, fresh
// when the readout's sales_file_new says so.
bool ZROB_SD_WIRA(Context& ctx, ActivityLog& log, std::string_view file,
                  const ReadoutOutcome& readout);

// The posting run `run` for the register: posts `file` (the cycle passes "data_out.txt") only when
// the readout's driver run wrote it (`fresh`: the readout's sales_file_new), and remembers the
// file's stamp as posted for the register. A file whose bytes equal the one last posted for the
// register is posted all the same, with an activity-log line naming the earlier document. When the
// posting journal cannot be written nothing is posted and the file is set aside into the side copy
// (side_copy.h). Sets the default colours. False when the file was not posted; otherwise the result
// of WIRA_SD.
bool ZROB_SD_WIRA(PostingRun& run, std::string_view file, bool fresh);

// The activity-log line when the posting journal cannot be written: the sales file `file` was put
// into the side copy (`aside`) or stayed where it was.
std::string journal_unwritten_message(bool aside, std::string_view file);

// Reads the sales file's bytes `content` line by line (sales_file_lines.h) into the sales work
// table (ADD_WIERSZ; a line too long to be read is refused into the error log) and writes the
// document when at least one line was accepted; `document` (may be null) gets its name ("SD 124")
// when one was written. False (after "Brak w parametrach dowodu SD") when the document kind "SD "
// is missing, or when the tables are not open: every line of the file then goes into the error
// log, since the next readout overwrites the file.
// REQUIRES: the run's posting journal begun (begin_posting_journal); without it nothing is
// written to the tables.
bool WIRA_SD(PostingRun& run, std::string_view content, std::string* document = nullptr);
// The same for the lines of the sales file (sales_file_lines.h).
bool WIRA_SD(PostingRun& run, const std::vector<SalesFileLine>& sales,
             std::string* document = nullptr);

// The sum of BRUTTO over the rows of the sales work table; leaves it on its first row.
platform::Decimal JAKA_WIRA(tables::WorkAreas& areas);

// Writes the document of the work-table rows. False when the document counter stayed locked by
// another station for its whole wait (the sales were kept for the register's next cycle, or named
// when they could not be), when earlier sales of the register still wait (these are kept behind
// them), or when the header could not be appended (the sales lines went to the error log); nothing
// else was written then.
bool REP_DOW_WIRA(PostingRun& run);

}  // namespace rd
