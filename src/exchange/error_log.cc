// Appending a record to the error log "5471ERRO.TXT".
#include "exchange/error_log.h"

#include <cmath>
#include <cstdio>

#include "exchange/exchange_files.h"
#include "platform/clock.h"

namespace rd {

std::string error_log_record(std::string_view sales_line, double seconds, int64_t julian) {
  int total = static_cast<int>(std::floor(seconds));
  if (total < 0) total = 0;
  int year = 0, month = 0, day = 0;
  platform::ymd_from_julian(julian, &year, &month, &day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d %02d.%02d", (total / 3600) % 24, (total / 60) % 60,
                day, month);
  std::string record;
  record.reserve(sales_line.size() + 40);
  record.append(kCrLf);
  record.append("Nie odebrano ");
  record.append(stamp);
  record.append(kCrLf);
  record.append(sales_line);
  record.append(kCrLf);
  return record;
}

bool append_error_log(Context& ctx, std::string_view sales_line) {
  // The day first, then the time: a record written at midnight never carries the old day with
  // the new day's 00:00.
  int64_t day = ctx.clock.today();
  double seconds = ctx.clock.seconds();
  if (ctx.clock.today() != day) {
    day = ctx.clock.today();
    seconds = ctx.clock.seconds();
  }
  std::string record = error_log_record(sales_line, seconds, day);
  // Append mode creates a missing log and never truncates an existing one.
  auto file = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  if (!file) return false;
  return file->append(record.data(), record.size());
}

std::string error_log_note_record(std::string_view title, std::string_view text, double seconds,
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

bool append_error_log_note(Context& ctx, std::string_view title, std::string_view text) {
  std::string record = error_log_note_record(title, text, ctx.clock.seconds(), ctx.clock.today());
  auto file = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  return file && file->append(record.data(), record.size());
}

}  // namespace rd
