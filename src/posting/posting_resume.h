// At a start after a stop: the sales posting the stop cut short, finished with the wholesale
// database opened as a cycle opens it, so that no sale the program can post is left for a person.
//
//   WHAT THE JOURNAL SHOWS                  WHAT THE START DOES
//   a run with no header standing (cut      the sales the run neither posted nor named: posted
//   while reading, at its number or         as a document of their own, under a journal of
//   before its header stood)                their own
//   a run whose header stands               the totals made again from the lines that stand; the
//                                           missing lines appended under the same number in their
//                                           order, each with its share of the totals and its
//                                           stock change; the stock changes its standing lines
//                                           lack; then the final rounding. The run's journal goes
//                                           on with these entries
//   a readout whose sales file no run       the file posted as a document of its own
//   took
//
// Every write is journaled as in an uninterrupted run, so a stop during the start is finished by
// the next start: each sale ends in exactly one line or named, whatever write the stop hit. A
// stock change is made again only when the stock record still holds the ILOSC its ZDJECIE entry
// noted; when it holds neither that nor the changed value it is noted for a person. The activity
// log says " dokończono dowód SD n: k pozycji".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "posting/posting_journal.h"

namespace rd {

// "1 pozycja", "2 pozycje", "5 pozycji", "22 pozycje": a count of document lines in words.
std::string document_lines_text(int n);

// Finishes the run of the unfinished posting journal `journal` (its text `text`, the journal
// file as read) for the journal's register, as above. False when the start cannot finish it:
// the database does not open, the register is not in the register table, the document's period
// is no longer the working one, lines stand without their header, the header cannot be locked
// for its totals, or the journal cannot be written; nothing of the run is written then (but
// index keys completed and a line cut short taken back), and the caller reports the run.
// REQUIRES: no table open (the start opens the database itself and closes it again).
bool resume_posting(Context& ctx, ActivityLog& log, const PostingJournal& journal,
                    std::string_view text);

// The sales file "DATA_OUT.TXT" (stamp `stamp`) that a driver readout of register
// `register_number` handed over and no run took, posted as a document of its own, dated as the
// documents of a readout taken on `readout_day` (Julian; 0: today). False, with nothing written,
// when the start cannot post it (as above).
// REQUIRES: no table open.
bool post_left_sales_file(Context& ctx, ActivityLog& log, const std::string& register_number,
                          const SalesFileStamp& stamp, int64_t readout_day);

}  // namespace rd
