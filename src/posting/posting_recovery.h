// At start-up: what a stop of the program left unfinished in the sales posting, finished, so that
// no sale the program can post is left for a person; what the start cannot finish is reported so
// that no sale is lost without a word.
//
// The posting journal (posting_journal.h) alone tells what was handed over and not settled; the
// times of the sales file never do (a file touched after its posting is not handed over again):
//   JOURNAL                      WHAT THE START DOES
//   none, or finished            nothing (no journal: the sales file there predates it)
//   a readout journal            the driver's readout began and no run took its file: when the
//                                sales file is not as before the readout (and not the file the
//                                register's last run took), it is archived (readout_archive.h)
//                                and posted as a document of its own (posting_resume.h)
//   a posting journal            its run is finished (posting_resume.h)
//   a naming journal             its lines not named yet are named
// Where the start cannot post (posting_resume.h says when), the error log "5471ERRO.TXT" gets a
// "Nie odebrano" record for every sale in no document line and not named at the time, and notes
// for what is left to check; the activity log gets one line; a reported journal is kept aside as
// "5471SD.ZGL", so it is reported once. Every journal is settled at the end, but for sales that
// could be written nowhere.
#pragma once

#include <string_view>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "exchange/sales_file_stamp.h"
#include "platform/file_system.h"
#include "posting/posting_journal.h"

namespace rd {

// Finishes or reports what the journal shows (the activity-log lines go to `log`). Opens the
// wholesale database itself when there is a posting to finish, and closes it again.
// REQUIRES: no table open but the register table start-up may hold.
void finish_interrupted_posting(Context& ctx, ActivityLog& log);

// Before a readout of register `register_number`: the readout journal naming the sales file as
// it is now, so that a stop between this readout and its posting is found at the next start and
// the file the driver wrote posted then. False when it could not be written: no readout may start.
bool note_sales_file_before_readout(platform::FileSystem& fs, std::string_view register_number);

// After a readout that handed no sales file over for posting: its readout journal settled, naming
// the sales file as it is now.
void settle_readout(platform::FileSystem& fs, std::string_view register_number);

// Whether the sales file (stamp `now`) was handed over by the readout of the readout journal `j`
// and no run took it: the driver changed it (it is not as before the readout) and it is not the
// file the register's last run took (posted, named or set aside), which writes its marker first.
// The start posts such a file; the reconciliation shows its sales as waiting for the start.
bool handed_over_untaken(platform::FileSystem& fs, const PostingJournal& j,
                         const SalesFileStamp& now);

}  // namespace rd
