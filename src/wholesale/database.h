// Opening the wholesale database into its fixed work areas at the start of a cycle, and closing
// every table at its end, so that between cycles this system holds no wholesale file open.
//
// Work areas after INIT_DBF (period tables in HH, "24\05" for May 2024):
//   AREA  ALIAS   TABLE       OPENED     WAIT  INDEX FILES
//   1     firma   firma       shared     15    -
//   2     as      HH\as       shared     20    as, as2, as3 (as3 only with KOD13)
//   4     dd      robrd\d01   exclusive  20    robrd\d01 ("mag+indeks", rebuilt; record order)
//   5     dow     HH\dow      shared     20    dow1, dow2, dow3
//   6     dowod   HH\dowod    shared     20    dowod1, dowod2
//   9     slow    HH\slow     shared     20    slow
//   10    pk      HH\pk       shared     20    pk
//   99    rd5471  rd5471      shared     20    -
#pragma once

#include <string>

#include "core/context.h"

namespace rd {

inline constexpr int kAreaFirma = 1, kAreaAs = 2, kAreaDd = 4, kAreaDow = 5, kAreaDowod = 6;
inline constexpr int kAreaSlow = 9, kAreaPk = 10, kAreaRegisters = 99;

// The table definition string of the sales work table robrd\d01.
extern const char* const kSalesWorkTableSpec;

// The period directory from the company record's BMR ("05/24" -> "24\05").
std::string period_directory(std::string_view bmr);

// Opens every table of the map above; sets HH and JEST_KOD13; the sales work table is created
// anew (empty) and indexed. False (after "Plik <path> niedostepny") when a table other than the
// company table stays refused for its whole wait. Ends the program itself (end_for_database)
// when the company table stays refused ("Musisz zaczekac") or the stock table file is missing.
// The message shown is kept in ctx.database_failure. Leaves work area 4 current and no lock held.
bool INIT_DBF(Context& ctx);

// The same opening for a start-up that finishes a posting a stop cut short: false (after the
// message) also where INIT_DBF ends the program, which is left to the first cycle.
bool open_database_at_start(Context& ctx);

// Leaving the wholesale database: nothing to undo in its tables. When the program ends because
// INIT_DBF failed, it first leaves a trace for whoever finds the link stopped: a note in the error
// log, "Koniec pracy programu" hh:mm dd.mm and the message shown. Always true.
bool OUT_NET(Context& ctx);

// Ends the program because the database could not be opened: OUT_NET, then ProgramExit{0} with
// the message shown, which is printed on the console once the terminal is restored.
[[noreturn]] void end_for_database(Context& ctx);

// Closes the table of every work area from 1 to 250.
void ZAMKNIECIE_ZB(Context& ctx);

}  // namespace rd
