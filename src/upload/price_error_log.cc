// Error-log records of articles whose price cannot be written.
#include "upload/price_error_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "exchange/exchange_files.h"
#include "platform/clock.h"

namespace rd {
namespace {

std::string rtrim(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

}  // namespace

std::string price_error_line(std::string_view nr_kasy, std::string_view kod13,
                             std::string_view name, double price) {
  char amount[64];
  std::snprintf(amount, sizeof amount, "%.2f", price);
  std::string line = "Kasa " + std::string(nr_kasy) + " - cena za duza: ";
  line.append(rtrim(kod13)).append(" ").append(rtrim(name)).append(" ").append(amount);
  return line;
}

std::string price_error_record(std::string_view nr_kasy, std::string_view kod13,
                               std::string_view name, double price, double seconds,
                               int64_t julian) {
  int total = std::max(0, static_cast<int>(std::floor(seconds)));
  int year = 0, month = 0, day = 0;
  platform::ymd_from_julian(julian, &year, &month, &day);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d %02d.%02d", (total / 3600) % 24, (total / 60) % 60,
                day, month);
  std::string record;
  record.append(kCrLf);
  record.append("Nie wyslano ").append(stamp).append(kCrLf);
  record.append(price_error_line(nr_kasy, kod13, name, price)).append(kCrLf);
  return record;
}

bool log_price_too_large(Context& ctx, std::string_view kod13, std::string_view name,
                         double price) {
  const std::string line = price_error_line(ctx.NR_KASY, kod13, name, price);
  std::string log;
  if (ctx.fs.read_file(kErrorLogFile, &log) &&
      log.find(std::string(kCrLf) + line + std::string(kCrLf)) != std::string::npos) {
    return false;
  }
  const platform::Stamp now = ctx.clock.now();
  std::string record = price_error_record(ctx.NR_KASY, kod13, name, price, now.seconds, now.day);
  auto file = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  if (!file) return false;
  return file->append(record.data(), record.size());
}

}  // namespace rd
