// The system clock: the local date and the time of day in seconds with fractions.
#pragma once

#include <cstdint>

namespace rd::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date as a Julian day number.
  virtual int64_t today() = 0;
  // Seconds since local midnight, with fractions (0 <= s < 86400).
  virtual double seconds() = 0;
  // Monotonic seconds for measuring waits; never goes back, also across midnight.
  virtual double monotonic() = 0;
  // Sleeps (the fake clock just advances).
  virtual void sleep(double seconds) = 0;
};

Clock& real_clock();

// Julian day <-> calendar date (proleptic Gregorian), as the memory files and dates use them.
int64_t julian_from_ymd(int year, int month, int day);
void ymd_from_julian(int64_t julian, int* year, int* month, int* day);

}  // namespace rd::platform
