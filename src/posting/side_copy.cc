// Keeping unposted sales in the side copy and reporting them at the next start.
#include "posting/side_copy.h"

#include <string>

#include "core/error_note.h"
#include "core/whole_append.h"
#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_lines.h"
#include "platform/cp852.h"
#include "posting/posting_notes.h"

namespace rd {

namespace {

// Tells the operator that `file` ends with part of a record a failed write left there.
void tell_left_cut(ActivityLog& log, std::string_view file, WholeAppend result) {
  if (result != WholeAppend::kLeftCut) return;
  log.add(" " + std::string(file) + cp852(": urwany zapis na końcu pliku - nie można go usunąć"));
}

}  // namespace

std::string named_in_text(NamedIn where) {
  switch (where) {
    case NamedIn::kErrorLog:
      return cp852(" - sprzedaż w 5471ERRO.TXT");
    case NamedIn::kSideCopy:
      return cp852(" - sprzedaż w ") + std::string(kSideCopy);
    case NamedIn::kNowhere:
      // kNowhere leaves the switch, so its text is returned below it, as it would be for a value
      // outside the enum.
      break;
  }
  return cp852(" - sprzedaży nie zapisano nigdzie!");
}

bool keep_in_side_copy(platform::FileSystem& fs, std::string_view line) {
  std::string text(line);
  // The line end goes into the same buffer as the line, so one append writes both. Written apart,
  // a failure between them would let the next kept line run on from this one.
  text.append(kCrLf);
  return append_whole(fs, kSideCopy, text) == WholeAppend::kWritten;
}

NamedIn name_in_error_log(platform::FileSystem& fs, ActivityLog& log, std::string_view records,
                          const std::vector<std::string>& lines) {
  const WholeAppend logged = append_whole(fs, kErrorLogFile, records);
  if (logged == WholeAppend::kWritten) return NamedIn::kErrorLog;
  tell_left_cut(log, kErrorLogFile, logged);
  if (lines.empty()) return NamedIn::kNowhere;  // notes alone have no other place
  std::string text;
  for (const std::string& line : lines) text.append(line).append(kCrLf);
  // One append for all lines gives one answer for them all: only kWritten counts as named in the
  // side copy, and any other result is reported as kNowhere.
  const WholeAppend aside = append_whole(fs, kSideCopy, text);
  tell_left_cut(log, kSideCopy, aside);
  return aside == WholeAppend::kWritten ? NamedIn::kSideCopy : NamedIn::kNowhere;
}

bool put_sales_file_aside(platform::FileSystem& fs, std::string_view file) {
  // The existence test comes first so that a side copy already holding sales is never the target
  // of the rename. A rename that fails is not the end: the code goes on to copy the lines instead.
  if (!fs.exists(kSideCopy) && fs.rename(file, kSideCopy)) return true;
  std::string content, lines;
  if (!fs.read_file(file, &content)) return false;
  for (const SalesFileLine& line : sales_file_lines(content)) {
    // Each line is given its own CR LF, so a sales file whose last line has no line end cannot run
    // together with whatever is appended later.
    lines.append(line.text).append(kCrLf);
  }
  // The order matters: the sales file is removed only after its lines are written, so a failed
  // append leaves it in place as the only holder of those sales.
  return append_whole(fs, kSideCopy, lines) == WholeAppend::kWritten && fs.remove(file);
}

void report_side_copy(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log) {
  std::string content;
  if (!fs.exists(kSideCopy) || !fs.read_file(kSideCopy, &content)) return;
  // The clock is read once, so the note and all records below it carry the same time and day.
  const platform::Stamp now = clock.now();
  const double seconds = now.seconds;
  const int64_t day = now.day;
  std::string records =
      posting_note_record(cp852("Sprzedaż odłożona w ") + std::string(kSideCopy),
                          cp852("nie wgrana do programu - sprzedaż poniżej"), seconds, day);
  int count = 0;
  for (const SalesFileLine& line : sales_file_lines(content)) {
    records += error_log_record(line.text, seconds, day);
    ++count;
  }
  // Without sales lines the note prepared above would announce nothing, so it is dropped unwritten
  // and the empty side copy is removed without a log line.
  if (count == 0) {
    fs.remove(kSideCopy);
    return;
  }
  // The note and its records go out in one append, so the side copy is removed on a single result
  // covering them all.
  const WholeAppend logged = append_whole(fs, kErrorLogFile, records);
  tell_left_cut(log, kErrorLogFile, logged);
  if (logged == WholeAppend::kWritten && fs.remove(kSideCopy)) {
    log.add(cp852(" sprzedaż odłożona wcześniej - w 5471ERRO.TXT"));
  } else {
    log.add(cp852(" sprzedaż odłożona w ") + std::string(kSideCopy) +
            cp852(" - nie można zapisać 5471ERRO.TXT"));
  }
}

}  // namespace rd
