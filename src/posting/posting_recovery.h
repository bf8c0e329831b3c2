// At start-up: what a stop of the program left unfinished in the sales posting, found and
// reported so the operator can act and no sale is lost without a word.
//
// Two things are looked for:
//   - an unfinished posting journal (posting_journal.h): the run it describes was cut short. Its
//     document is compared with the document tables; the error log "5471ERRO.TXT" gets a note
//     naming the document, a "Nie odebrano" record for every sales line that has no document
//     line, and a note for every line whose header totals or stock change are not confirmed;
//     the activity log gets one line. The journal is then kept aside as "5471SD.ZGL", so it is
//     reported once.
//   - a sales file "DATA_OUT.TXT" that the register handed over but no posting run started on
//     (the program stopped between the readout and the posting): every line of it goes to the
//     error log as "Nie odebrano", since the next readout replaces the file; the file is kept
//     in the readout archive when the stop came before its readout archived it.
#pragma once

#include <string_view>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/file_system.h"

namespace rd {

// Runs both checks (the activity-log lines go to `log`). Opens the document tables of the
// journal's period itself, shared, and closes them again; the only change it makes there is to
// put into the indexes the keys of a record that the stopped run appended without them.
// Without a journal nothing is reported: the sales file there predates it.
void report_interrupted_posting(Context& ctx, ActivityLog& log);

// Before a readout of register `register_number`: when there is no journal yet, a settled one
// naming the sales file as it is now, so that a stop between this readout and its posting is found
// at the next start.
void note_sales_file_before_readout(platform::FileSystem& fs, std::string_view register_number);

}  // namespace rd
