// Julian day <-> calendar date conversion and the texts of times (the real clocks are in
// clock_posix.cc / clock_win32.cc).
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rd::platform {

// Converts between calendar dates and Julian day numbers in whole-number arithmetic and writes
// clock readings as text. Both conversions count the year from March, so the leap day falls at its
// end; stamp_text goes through ymd_from_julian to get the day and month back from a stamp.
int64_t julian_from_ymd(int year, int month, int day) {
  // Fliegel & Van Flandern, proleptic Gregorian calendar.
  int64_t a = (14 - month) / 12;
  int64_t y = year + 4800 - a;
  // March is month 0 and February month 11 of the year before: 1 January 2000 gives y = 6799, m =
  // 10 and day 2451545.
  int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void ymd_from_julian(int64_t julian, int* year, int* month, int* day) {
  int64_t a = julian + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  *day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  *month = static_cast<int>(m + 3 - 12 * (m / 10));
  *year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

std::string time_of_day_text(double seconds) {
  const int s = static_cast<int>(seconds);
  char text[16];
  // The hour wraps at 24, so 86400 seconds reads "00:00:00".
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", (s / 3600) % 24, (s / 60) % 60, s % 60);
  return text;
}

std::string stamp_text(const Stamp& stamp) {
  const int total = std::max(0, static_cast<int>(std::floor(stamp.seconds)));
  int year = 0, month = 0, day = 0;
  ymd_from_julian(stamp.day, &year, &month, &day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d %02d.%02d", (total / 3600) % 24, (total / 60) % 60,
                day, month);
  return text;
}

}  // namespace rd::platform
