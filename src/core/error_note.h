// Notes in the error log "5471ERRO.TXT" about what went wrong outside the sales lines (an article
// the register refused, a send that failed, settings that match nothing, the end of the program),
// in the frame every record of the log has:
//   CR LF                                         (each record starts with an empty line)
//   <title> " " hh ":" mm " " dd "." mm CR LF     (time of day 24-hour, day and month)
//   <text> CR LF                                  (one line: what happened, in full)
// The log is only ever added to at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr std::string_view kErrorLogFile = "5471ERRO.TXT";

// The record of `title` and `text` written at `seconds` past midnight on the Julian day `julian`.
std::string error_note_record(std::string_view title, std::string_view text, double seconds,
                              int64_t julian);

enum class NoteRepeat {
  kAlways,          // every call writes a record
  kNotTwiceInARow,  // skipped when the log's last record has the same title and text, so a
                    // failure met in every 20-second cycle is written once until something else
                    // is logged or the log is erased (F8)
};

// Adds the note at the end of the log (created when missing), whole or not at all
// (whole_append.h), time and date from the clock. False when it was not written (skipped as a
// repeat, or the log cannot be written).
bool append_error_note(platform::FileSystem& fs, platform::Clock& clock, std::string_view title,
                       std::string_view text, NoteRepeat repeat = NoteRepeat::kAlways);

}  // namespace rd
