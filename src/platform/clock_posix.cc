// The real clock on POSIX: local time from gettimeofday/localtime_r, steady clock for waits.
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace rd::platform {

namespace {

// Reads the wall clock through one helper, now_tm, which now, today and seconds share, while
// monotonic uses steady_clock, so setting the system time does not disturb a measured wait.
// real_clock hands out a single shared instance. local_stamp_of_epoch_ns breaks a given moment
// down with localtime_r in the same way, without reading the clock.
class RealClock : public Clock {
 public:
  Stamp now() override {
    double frac = 0;
    struct tm t = now_tm(&frac);
    return {julian_from_ymd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
            t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + frac};
  }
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
    // The fraction comes from the same reading as the whole seconds, so the two belong together; a
    // caller that needs just the date passes null.
    if (fraction) *fraction = tv.tv_usec / 1e6;
    return t;
  }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

Stamp local_stamp_of_epoch_ns(int64_t ns) {
  // The part below a second is dropped: 1500000000 ns counts as 1 s.
  const time_t secs = static_cast<time_t>(ns / 1000000000);
  struct tm t;
  localtime_r(&secs, &t);
  return {julian_from_ymd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
          t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec};
}

}  // namespace rd::platform
