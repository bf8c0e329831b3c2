// Posting notes in the error log.
#include "posting/posting_notes.h"

#include <cstdio>

#include "exchange/exchange_files.h"
#include "platform/clock.h"

namespace rd {

std::string posting_note_record(std::string_view title, std::string_view text, double seconds,
                                int64_t julian) {
  int total = seconds < 0 ? 0 : static_cast<int>(seconds);
  int year = 0, month = 0, day = 0;
  platform::ymd_from_julian(julian, &year, &month, &day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, " %02d:%02d %02d.%02d", (total / 3600) % 24, (total / 60) % 60,
                day, month);
  std::string record(kCrLf);
  record.append(title).append(stamp).append(kCrLf).append(text).append(kCrLf);
  return record;
}

bool append_posting_note(Context& ctx, std::string_view title, std::string_view text) {
  const platform::Stamp now = ctx.clock.now();
  std::string record = posting_note_record(title, text, now.seconds, now.day);
  auto file = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  return file && file->append(record.data(), record.size());
}

}  // namespace rd
