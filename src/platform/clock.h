// The system clock: the local date and the time of day in seconds with fractions.
#pragma once

#include <cstdint>
#include <string>

namespace rd::platform {

// One reading of the clock: the date and the time of day taken together. Every record that
// carries both is stamped from one reading, so a stamp made at midnight never pairs one day's
// time with the other day's date.
struct Stamp {
  int64_t day = 0;     // Julian day number
  double seconds = 0;  // since local midnight of that day, with fractions
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The date and the time of day from one reading.
  virtual Stamp now() = 0;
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

// The local date and time of day of a moment given in nanoseconds since the epoch (as file
// modification times are).
Stamp local_stamp_of_epoch_ns(int64_t ns);

// "hh:mm:ss" of a time of day in seconds since midnight (fractions cut off).
std::string time_of_day_text(double seconds);
// "hh:mm dd.mm" of one clock reading: the time of day (seconds cut to whole minutes) and the
// day and month of the same reading, as the error log stamps its records.
std::string stamp_text(const Stamp& stamp);

// Julian day <-> calendar date (proleptic Gregorian), as the memory files and dates use them.
int64_t julian_from_ymd(int year, int month, int day);
void ymd_from_julian(int64_t julian, int* year, int* month, int* day);

}  // namespace rd::platform
