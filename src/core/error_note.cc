// Notes in the error log.
#include "core/error_note.h"

#include <algorithm>

#include "core/whole_append.h"
#include "platform/clock.h"

namespace rd {
namespace {

constexpr std::string_view kCrLf = "\r\n";  // every line of the log ends so

// True when the log ends with the record of `title` and `text` (whatever its time).
bool log_ends_with_note(platform::FileSystem& fs, std::string_view title, std::string_view text) {
  auto log = fs.open(kErrorLogFile, platform::OpenMode::Read, platform::Share::None);
  if (log == nullptr) return false;
  // CR LF, title, " hh:mm dd.mm" (12 bytes), CR LF, text, CR LF.
  const std::string head = std::string(kCrLf) + std::string(title) + " ";
  const std::string last_line = std::string(kCrLf) + std::string(text) + std::string(kCrLf);
  const size_t length = head.size() + 11 + last_line.size();
  const int64_t size = log->size();
  if (size < static_cast<int64_t>(length)) return false;
  std::string tail(length, '\0');
  if (log->read_at(static_cast<uint64_t>(size) - length, tail.data(), length) !=
      static_cast<int64_t>(length)) {
    return false;
  }
  return tail.starts_with(head) && tail.ends_with(last_line);
}

}  // namespace

std::string error_note_record(std::string_view title, std::string_view text, double seconds,
                              int64_t julian) {
  std::string record(kCrLf);
  record.append(title)
      .append(" ")
      .append(platform::stamp_text({julian, seconds}))
      .append(kCrLf)
      .append(text)
      .append(kCrLf);
  return record;
}

bool append_error_note(platform::FileSystem& fs, platform::Clock& clock, std::string_view title,
                       std::string_view text, NoteRepeat repeat) {
  // Date and time from one reading of the clock.
  const platform::Stamp now = clock.now();
  const int64_t day = now.day;
  const double seconds = now.seconds;
  if (repeat == NoteRepeat::kNotTwiceInARow && log_ends_with_note(fs, title, text)) return false;
  const std::string record = error_note_record(title, text, seconds, day);
  return append_whole(fs, kErrorLogFile, record) == WholeAppend::kWritten;
}

}  // namespace rd
