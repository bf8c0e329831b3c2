// Error-log records of articles whose price cannot be written.
#include "upload/price_error_log.h"

#include <cstdio>

#include "core/error_note.h"
#include "core/whole_append.h"
#include "exchange/exchange_files.h"
#include "platform/text.h"

namespace rd {
namespace {

using platform::rtrim;

}  // namespace

// Holds no time, so the same complaint gives the same bytes in each cycle and can be found in the
// log. Trailing blanks of code and name are cut: register "01", code "5901234", name "TV" and
// price 100000000 give "Kasa 01 - cena za duza: 5901234 TV 100000000.00".
std::string price_error_line(std::string_view nr_kasy, std::string_view kod13,
                             std::string_view name, const platform::Decimal& price) {
  const std::string amount = price.fixed(2);
  std::string line = "Kasa " + std::string(nr_kasy) + " - cena za duza: ";
  line.append(rtrim(kod13)).append(" ").append(rtrim(name)).append(" ").append(amount);
  return line;
}

std::string price_error_record(std::string_view nr_kasy, std::string_view kod13,
                               std::string_view name, const platform::Decimal& price,
                               double seconds, int64_t julian) {
  return error_note_record("Nie wyslano", price_error_line(nr_kasy, kod13, name, price), seconds,
                           julian);
}

bool log_price_too_large(platform::FileSystem& fs, platform::Clock& clock, std::string_view nr_kasy,
                         std::string_view kod13, std::string_view name,
                         const platform::Decimal& price) {
  const std::string line = price_error_line(nr_kasy, kod13, name, price);
  std::string log;
  // The line is sought with CR LF on both sides, so it matches only as a whole line, not as part
  // of a longer one. A log that cannot be read counts as holding no complaint.
  if (fs.read_file(kErrorLogFile, &log) &&
      log.find(std::string(kCrLf) + line + std::string(kCrLf)) != std::string::npos) {
    return false;
  }
  // One clock reading supplies both time and day, so they agree even around midnight.
  const platform::Stamp now = clock.now();
  std::string record = price_error_record(nr_kasy, kod13, name, price, now.seconds, now.day);
  return append_whole(fs, kErrorLogFile, record) == WholeAppend::kWritten;
}

}  // namespace rd
