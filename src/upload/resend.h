// TWORZ_UX (Alt+W): sends the article lines held in the rejected-articles table "AS3X.DBF" to
// their registers again, and forgets the lines of every register whose resend ended without an
// error. The ledger is only read.
//
// A held line travels only while the ledger row of its register and code still holds that same
// line. An article whose line changed after its refusal (new price, name, VAT group) has its new
// line in the ledger, and the builds send that one; the old held line would put the register
// back to the old price with no later build to correct it, so it is dropped from the table
// instead of sent. So is a held line whose ledger row is gone (the next build sends the article).
//
// For each described register, in record order:
//   "Przesylam nie wyslane kartoteki, kasa <NR_KASY> - czekac..." on the status row;
//   "DATA_IN.TXT" := header + CR LF + TEKST (all 100 characters, trailing blanks too) for each
//   held row of the register still current in the ledger, in index order (code descending),
//   + final CR LF; the outdated rows are removed (through "temp33.dbf") whatever the send does;
//   longer than 15 bytes: the driver's send; success ("ERROR.TXT" of at most 5 bytes, and the
//   driver actually started) removes the register's rows through "temp33.dbf"; failure keeps them.
//   An upload file that could not be written whole (its create, a write or its close failed) is
//   not sent: "PROBLEMY Z data_in.txt", the activity log and the error log say why, and the
//   table is left as it was (outdated rows included) for the next Alt+W.
// Then an emptied "AS3X.DBF" is erased with its index, and every table is closed.
//
// A register whose turn comes while another station holds "AS3X.DBF" or "AS5471.DBF" is passed
// over: nothing is sent to it (its upload file keeps only the header), "PROBLEMY Z as3x.dbf" (or
// "PROBLEMY Z as5471.dbf") is shown, its held lines stay for the next Alt+W, and the resend goes
// on with the next register.
#pragma once

#include "core/context.h"
#include "exchange/activity_log.h"

namespace rd {

// REQUIRES: no table open (called between cycles). Opens the database itself (INIT_DBF); when
// that fails the program ends as in a cycle (OUT_NET, ProgramExit{0}). Always true.
bool TWORZ_UX(Context& ctx, ActivityLog& log);

}  // namespace rd
