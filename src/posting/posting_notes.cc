// Posting notes in the error log.
#include "posting/posting_notes.h"

#include "core/error_note.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "posting/posting_journal.h"
#include "posting/side_copy.h"

namespace rd {

std::string posting_note_record(std::string_view title, std::string_view text, double seconds,
                                int64_t julian) {
  return error_note_record(title, text, seconds, julian);
}

bool append_posting_note(platform::FileSystem& fs, platform::Clock& clock, std::string_view title,
                         std::string_view text) {
  return append_error_note(fs, clock, title, text);
}

NamedIn name_unposted_sale(PostingRun& run, std::string_view line, std::string_view title,
                           std::string_view text) {
  return name_unposted_sales(run, {std::string(line)}, title, text);
}

NamedIn name_unposted_sales(PostingRun& run, const std::vector<std::string>& lines,
                            std::string_view title, std::string_view text) {
  // An empty list counts as named: nothing is written, not even the note, and the run's `named_in`
  // stays as it was.
  if (lines.empty()) return NamedIn::kErrorLog;
  // One clock reading serves the note and its records, so they cannot show different minutes.
  const platform::Stamp now = run.ctx.clock.now();
  const double seconds = now.seconds;
  const int64_t day = now.day;
  std::string records;
  if (!title.empty()) records = posting_note_record(title, text, seconds, day);
  for (const std::string& line : lines) records += error_log_record(line, seconds, day);
  const NamedIn where = name_in_error_log(run.ctx.fs, run.log, records, lines);
  run.named_in = worse(run.named_in, where);
  // ZGL entries follow the write on purpose: entered first, a stop in between would leave a sale
  // marked as named that stands nowhere.
  for (const std::string& line : lines) {
    if (where == NamedIn::kNowhere) {
      // Counted per line, without ZGL: three lines written nowhere add 3, and the journal stays
      // unfinished for the next start to report them.
      ++run.unsettled_sales;
    } else {
      journal_entry(run, {"ZGL", line});
    }
  }
  return where;
}

}  // namespace rd
