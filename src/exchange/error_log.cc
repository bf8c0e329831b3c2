// Appending a record to the error log "5471ERRO.TXT".
#include "exchange/error_log.h"

#include "exchange/exchange_files.h"
#include "platform/clock.h"

namespace rd {

std::string error_log_record(std::string_view sales_line, double seconds, int64_t julian) {
  std::string record;
  record.reserve(sales_line.size() + 40);
  record.append(kCrLf);
  record.append("Nie odebrano ");
  record.append(platform::stamp_text({julian, seconds}));
  record.append(kCrLf);
  record.append(sales_line);
  record.append(kCrLf);
  return record;
}

bool append_error_log(Context& ctx, std::string_view sales_line) {
  const platform::Stamp now = ctx.clock.now();
  std::string record = error_log_record(sales_line, now.seconds, now.day);
  // Append mode creates a missing log and never truncates an existing one.
  auto file = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  if (!file) return false;
  return file->append(record.data(), record.size());
}

}  // namespace rd
