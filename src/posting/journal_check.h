// What of the run an unfinished posting journal describes stands in the document tables, and what
// of its sales the run named: the comparisons the start after a stop makes before it finishes the
// run (posting_resume.h) or, where it cannot, reports it (posting_recovery.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "posting/posting_journal.h"
#include "tables/table.h"

namespace rd {

// The sales lines the stopped run named in the error log or the side copy, each to be taken
// once: a line sold twice is named twice. Its ZGL entries confirm them; a stop between a naming
// and its entry leaves the record in the error log after the size the journal noted at the
// start, so a line counts as many times as the larger of the two says (every record there since
// the run began is the run's own: one posting runs at a time and the start-up finishes after it).
class NamedSales {
 public:
  NamedSales(platform::FileSystem& fs, const PostingJournal& j);
  // True (and one naming used up) when `line` was named.
  bool take(const std::string& line);

 private:
  std::map<std::string, int> count_;
};

// The sales of the journal that are in no row: lines refused while reading (unknown articles,
// numbers too wide, lines that look like a sale but cannot be read) whose naming was not
// confirmed. Lines that are no sale are left out.
std::vector<std::string> refused_while_reading(const PostingJournal& j);

// A document table of the journal's period, shared, with those of its index files that exist;
// null when it is missing or does not open.
std::unique_ptr<tables::Table> open_period_table(platform::FileSystem& fs, tables::TableEnv& env,
                                                 const std::string& period, const char* name,
                                                 std::initializer_list<const char*> indexes);

// A record the stopped run appended: its keys are put into the indexes that lack them (the stop
// fell between the record's write and its index update).
void complete_keys(tables::Table* table, uint32_t record);

// Whether the current record of `t` is a live record of the sales document numbered `number`.
bool is_document(tables::Table& t, const std::string& number);

// The header of the document appended after record `before`; 0 when there is none.
uint32_t find_header(tables::Table* headers, uint32_t before, const std::string& number);

// The line n of the document appended after record `before`; 0 when there is none.
uint32_t find_line(tables::Table* lines, uint32_t before, const std::string& number, int n);

// Whether line record `record` holds the row's article and quantity (written after the key
// fields, so a record cut short before them lacks them).
bool line_holds_row(tables::Table& lines, uint32_t record, const PostingJournal::Row& row);

// How a recount ends: with the running totals as the lines leave them (the start appends more
// lines after it), or with the final rounding of NETTO and VAT (a header without lines is then
// no document and is marked deleted).
enum class RecountEnd { kRunning, kFinal };

// The totals of header `header` made again from the document's live lines from record `from` on,
// so that they count exactly the lines that stand (a stop may fall between a line's append and
// its share of the totals). Each running total is rounded to its field's decimals after every
// line, as the posting stores it line by line, so a recounted document holds what the same
// document posted without a stop holds. False when the header cannot be locked or written.
bool recount_totals(tables::Table& headers, uint32_t header, tables::Table& lines, uint32_t from,
                    const std::string& number, RecountEnd end);

// The LP text of line n ("  1").
std::string lp_text(int n);

}  // namespace rd
