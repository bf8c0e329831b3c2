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

std::vector<std::string> sales_lines_named_in(std::string_view log) {
  // The whole lines of the piece: each ends in CR LF.
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = log.find(kCrLf, start);
    if (end == std::string_view::npos) break;
    lines.push_back(log.substr(start, end - start));
    start = end + kCrLf.size();
  }
  constexpr std::string_view kTitle = "Nie odebrano ";
  constexpr std::string_view kStampForm = "00:00 00.00";
  auto is_title = [&](std::string_view line) {
    if (line.size() != kTitle.size() + kStampForm.size() ||
        line.substr(0, kTitle.size()) != kTitle) {
      return false;
    }
    for (size_t i = 0; i < kStampForm.size(); ++i) {
      const char c = line[kTitle.size() + i];
      const bool digit = c >= '0' && c <= '9';
      if (kStampForm[i] == '0' ? !digit : c != kStampForm[i]) return false;
    }
    return true;
  };
  std::vector<std::string> named;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!is_title(lines[i])) continue;
    named.emplace_back(lines[i + 1]);
    ++i;
  }
  return named;
}

}  // namespace rd
