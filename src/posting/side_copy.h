// The side copy "robrd\5471NWG.TXT": sales lines the register handed over that were neither
// posted nor could be written into the error log (a full disk, a log that cannot be opened), and
// whole sales files set aside because the posting journal could not be written. One sales line a
// line, each ending in CR LF, exactly as read from the sales file. The next start moves them into
// the error log and removes the side copy once that is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/activity_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr std::string_view kSideCopy = "robrd\\5471NWG.TXT";

// Where sales that are in no document were named, from the best place to the worst.
enum class NamedIn {
  kErrorLog,  // their records are in the error log
  kSideCopy,  // the error log could not take them: their lines are in the side copy
  kNowhere,   // neither could be written
};
inline NamedIn worse(NamedIn a, NamedIn b) { return a < b ? b : a; }

// The end of an activity-log line on sales named in `where`: " - sprzedaż w 5471ERRO.TXT" etc.
std::string named_in_text(NamedIn where);

// Adds `line` at the end of the side copy (created when missing), whole or not at all. False when
// it cannot be written.
bool keep_in_side_copy(platform::FileSystem& fs, std::string_view line);

// The error-log records `records`, which name the sales lines `lines`, at the end of the error
// log whole; when the log cannot take them, the lines into the side copy (all in one write). An
// error log left holding part of the records (it could not be cut back) is told in `log`.
NamedIn name_in_error_log(platform::FileSystem& fs, ActivityLog& log, std::string_view records,
                          const std::vector<std::string>& lines);

// Sets the whole sales file `file` aside: renamed to the side copy when there is none (which
// needs no free space), else its lines appended to it. False when the file stays where it is.
bool put_sales_file_aside(platform::FileSystem& fs, std::string_view file);

// At start-up: every line of the side copy into the error log under one note, and an activity-log
// line; the side copy is removed once the error log holds them, and kept otherwise.
void report_side_copy(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log);

}  // namespace rd
