// The real clock (local time) and Julian day conversion.
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace rd::platform {

int64_t julian_from_ymd(int year, int month, int day) {
  // Fliegel & Van Flandern, proleptic Gregorian calendar.
  int64_t a = (14 - month) / 12;
  int64_t y = year + 4800 - a;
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

namespace {

class RealClock : public Clock {
 public:
  int64_t today() override {
    struct tm t = now_tm(nullptr);
    return julian_from_ymd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  }
  double seconds() override {
    double frac = 0;
    struct tm t = now_tm(&frac);
    return t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + frac;
  }
  double monotonic() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  void sleep(double s) override {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
  }

 private:
  static struct tm now_tm(double* fraction) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &t);
    if (fraction) *fraction = tv.tv_usec / 1e6;
    return t;
  }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

}  // namespace rd::platform
