// Sales kept aside while another station holds the document counter. A document is never written
// under a number nobody reserved through the counter (two documents could get one number), so
// when the counter stays held for its whole wait the run's accepted sales are kept in a file of
// their own in "robrd\odl" (deferred_files.h) and posted first thing at the register's next
// cycle, before its readout, each kept file as a document of its own; so on at every cycle until
// it succeeds. A later readout of the register while one waits is kept behind it, so the
// register's documents come in the order its sales were read. Sales that have waited an hour
// are named in the error log for a person instead, once.
//
// Kept sales file "<order>-<try>.sd", entries after the tag "RD5471ODL":
//   KASA   register number          DATA   document date the readout gave (Julian day)
//   OKRES  period directory (HH)    DZIEN  day the sales were read (Julian day)
//   OD     when first kept ("<Julian day> <seconds>")
//   ARCH   the readout archive file holding the sales (empty when it was not archived)
//   S      one accepted sales line, in the order read (lines refused while reading were named
//          by the run that read them and are not kept)
//
// Exactly once, whatever stop comes: the posting journal (posting_journal.h) names the kept file
// a run posts (ODL) from its first entry on, and the kept file a run keeps its sales in (ODLOZ)
// before that file is written. Hence:
//   - a kept file the journal names as posted is the journal's (posted, or reported at the next
//     start): it is removed, never posted again;
//   - a run stopped after it kept its sales in a file that exists has nothing left to report:
//     its journal is settled, and the file waits;
//   - a run stopped before that file exists is reported from its journal as any other.
// settle_deferred_work applies these at start-up, before the report of a cut posting, and
// before each register's waiting work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "posting/posting_run.h"

namespace rd {

struct KeptSales {
  std::string file;  // name in the folder ("2024051510000000-1.sd")
  std::string register_number;
  std::string period;         // HH when first kept
  int64_t document_date = 0;  // as the readout fixed it
  int64_t readout_day = 0;
  platform::Stamp since;  // when first kept
  std::string archive_file;
  std::vector<std::string> lines;
};

// The sales files that wait, oldest first; only those of `register_number` when it is given.
std::vector<KeptSales> waiting_sales(platform::FileSystem& fs,
                                     std::string_view register_number = {});

// Whether sales of the register wait.
bool sales_wait_for(platform::FileSystem& fs, std::string_view register_number);

// The posting run's decision when it cannot number its document (the counter held for its whole
// wait) or must go behind an earlier file of its register (`behind`): its accepted sales kept
// aside, noted in the journal and beside the readout's archive file, and "kasa NN: odłożono
// sprzedaż" in the activity log; the run then writes no document. False when they are to be
// named instead: a kept file that has waited an hour, sales the run could not settle, or a file
// that cannot be written.
// REQUIRES: the run's journal open and its accepted rows read (WIRA_SD).
bool keep_sales_aside(PostingRun& run, bool behind);

// First thing in the current register's turn: each kept file of the register posted as a
// document of its own, oldest first, until one has to wait again (the rest wait behind it).
// REQUIRES: the database open (INIT_DBF), the register current.
void post_waiting_sales(Context& ctx, ActivityLog& log);

// Squares the kept files with the posting journal after a stop (the rules above), removes files a
// stop left half written, and completes a cut run's journal with the stock changes it kept
// (deferred_stock.h).
void settle_deferred_work(platform::FileSystem& fs);

}  // namespace rd
