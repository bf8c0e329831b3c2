// The refused-article recovery: after an upload whose driver error text names a refused line,
// the refused article's line is set aside in the rejected-articles table (for Alt+W) and the
// ledger forgets every line written after it, so the next build sends those again.
//
// The error text has the form: any text ";" line number ";" any text. Line 1 of the upload file
// is the header, so the article line with LICZNIK = k is line k + 1.
//
// After a refusal of line N (N >= 2):
//   ledger row with LICZNIK = N - 1   kept unchanged; a copy (LICZNIK 0) added to "AS3X.DBF"
//   rows with LICZNIK 1 .. N - 2      kept
//   rows with LICZNIK >= N            removed (written to "xxx3.dbf" without them, which then
//                                     replaces "AS5471.DBF"; "as5471.ntx" is left to be rebuilt)
// A number below 2 (the header, or a field that is no positive number) changes nothing: with 1
// the look-up for LICZNIK 0 would set aside an unrelated article of any register, and with 0 or
// less every ledger row of every register would be removed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"

namespace rd {

// The refused line number of an error text: the field between the first ";" and the next ";"
// within the 30 characters after the first one, read by its leading whole number (blanks before
// it passed over; a field not beginning with a number gives 0). nullopt when the text has no
// ";", the 30 characters hold no ";", or the field is empty.
std::optional<long long> refused_line_number(std::string_view error_text);

// The article a refusal named, as the recovery found it.
struct RefusedArticle {
  bool named = false;      // the error text named an article line of this upload, found in the
                           // ledger; false for a send that failed without naming one
  std::string kod13;       // its KOD13 as stored in the ledger
  std::string line;        // its article line as stored (100 characters)
  bool set_aside = false;  // copied into the rejected-articles table, for Alt+W
};

// The recovery for the current register, on the trimmed driver error text `driver_text`. Shows
// nothing (send_report.h tells the operator what it returns). When there is no usable line number
// (or it is below 2) no article is named: every line of the latest build is forgotten
// (forget_unsent_lines) so the next build sends it again. Nothing changes when the ledger is
// missing or held by another station. When only the rejected-articles table is held elsewhere the
// article is not set aside, but the later rows still leave the ledger.
RefusedArticle ODZYSK_ODRZUCONYCH(Context& ctx, std::string_view driver_text);

// For a send that never reached the register (the driver could not be started, or failed without
// naming a line): forgets every line the latest build wrote (ledger rows with LICZNIK 1 and
// above, all of the register just served), so the next build sends them again. Sets nothing
// aside. False, with nothing changed, when the ledger is missing or held by another station.
bool forget_unsent_lines(Context& ctx);

}  // namespace rd
