// The sales document builder: one posting run turns the sales file of the current register into
// at most one "SD " document in the wholesale database (header, lines, header totals, the stock
// decrease, the document counter) and ends with one activity-log message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/context.h"
#include "exchange/line_reader.h"

namespace rd {

inline constexpr std::string_view kSalesDocumentKind = "SD ";
inline constexpr double kCounterLockWait = 30;  // seconds
inline constexpr double kRecordWait = 15;       // appends, header and stock locks

// The document number as the 8-character text of the NRD fields ("     124").
std::string document_number_text(int64_t number);

// The first number from `first` on that no header of kind M_RD holds (document header table,
// order 1); `first` itself when all up to 99999999 are taken. Reads only, takes no lock.
int64_t first_free_number(Context& ctx, int64_t first);

// The posting run for the register: posts `file` (the cycle passes "data_out.txt") only when the
// readout's driver run wrote it (sales_file_new), then clears that flag and remembers the file's
// stamp as posted for the register. Sets the default colours. False when the file was not posted
// because it is not new or cannot be opened; otherwise the result of WIRA_SD.
bool ZROB_SD_WIRA(Context& ctx, std::string_view file);

// Reads the open sales file up to `size` line by line into the sales work table (ADD_WIERSZ) and
// writes the document when at least one line was accepted. False (after "Brak w parametrach
// dowodu SD") when the document kind "SD " is missing: every line of the file then goes into the
// error log, since the next readout overwrites the file. False when the tables are not open.
bool WIRA_SD(Context& ctx, LineFile& sales, int64_t size);

// The sum of BRUTTO over the rows of the sales work table; leaves it on its first row.
double JAKA_WIRA(Context& ctx);

// Writes the document of the work-table rows. False when the document counter stayed locked by
// another station for its whole wait or the header could not be appended (the sales lines then
// went to the error log and nothing else was written).
bool REP_DOW_WIRA(Context& ctx);

}  // namespace rd
