// Setting a file's modification time to a local date and time, as a driver writing the file at
// that moment would leave it. POSIX only.
#pragma once

#include <utime.h>

#include <ctime>
#include <string>

#include "platform/clock.h"

namespace rd::test {

// Sets the modification time of `file` to the local time `seconds` past midnight of the Julian
// day `day`; false when it cannot be set.
inline bool set_local_modification_time(const std::string& file, int64_t day, int seconds) {
  std::tm t{};
  platform::ymd_from_julian(day, &t.tm_year, &t.tm_mon, &t.tm_mday);
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_sec = seconds;  // mktime carries the seconds into hours and minutes
  t.tm_isdst = -1;
  utimbuf times{};
  times.actime = times.modtime = std::mktime(&t);
  return ::utime(file.c_str(), &times) == 0;
}

}  // namespace rd::test
