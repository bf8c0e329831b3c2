// Appending a record to the error log "5471ERRO.TXT".
#include "exchange/error_log.h"

#include "exchange/exchange_files.h"
#include "platform/clock.h"

namespace rd {

// Builds the text of an error log record and reads such records back out of the log.
// sales_named_in() first splits the log into whole lines, then looks for title lines and pairs
// each with the line after it. Both functions work on text alone, so the title layout must stay
// the same in both.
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

std::vector<NamedSale> sales_named_in(std::string_view log) {
  // The whole lines of the piece: each ends in CR LF.
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = log.find(kCrLf, start);
    if (end == std::string_view::npos) break;
    lines.push_back(log.substr(start, end - start));
    start = end + kCrLf.size();
  }
  // "Nie odebrano hh:mm dd.mm": the day at 19, the month at 22.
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
      // A '0' in the form stands for any digit; other characters must match exactly, which lets
      // two_digits() do its arithmetic unchecked.
      if (kStampForm[i] == '0' ? !digit : c != kStampForm[i]) return false;
    }
    return true;
  };
  auto two_digits = [](std::string_view text, size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
  };
  std::vector<NamedSale> named;
  // A title that is the last whole line has no sales line after it and yields nothing.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!is_title(lines[i])) continue;
    named.push_back({std::string(lines[i + 1]), two_digits(lines[i], kTitle.size() + 6),
                     two_digits(lines[i], kTitle.size() + 9)});
    // Steps over the sales line just taken, so it is never tested as a title itself.
    ++i;
  }
  return named;
}

}  // namespace rd
