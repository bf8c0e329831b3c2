// The real clock on Windows: local date and time from GetLocalTime, waits measured with
// QueryPerformanceCounter, sleeps with Sleep.
#include <windows.h>

#include "platform/clock.h"

namespace rd::platform {

namespace {

class RealClock : public Clock {
 public:
  RealClock() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency_ = static_cast<double>(f.QuadPart);
  }
  Stamp now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {julian_from_ymd(t.wYear, t.wMonth, t.wDay),
            t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0};
  }
  int64_t today() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return julian_from_ymd(t.wYear, t.wMonth, t.wDay);
  }
  double seconds() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
  }
  double monotonic() override {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / frequency_;
  }
  void sleep(double s) override {
    if (s <= 0) return;
    // Sleep takes whole milliseconds; round up so a short wait is never skipped.
    double ms = s * 1000.0;
    DWORD whole = static_cast<DWORD>(ms);
    if (whole < ms) ++whole;
    Sleep(whole);
  }

 private:
  double frequency_ = 1.0;
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

Stamp local_stamp_of_epoch_ns(int64_t ns) {
  // FILETIME counts 100 ns steps since 1601-01-01.
  const uint64_t ticks = static_cast<uint64_t>(ns / 100) + 116444736000000000ULL;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) return {};
  return {julian_from_ymd(t.wYear, t.wMonth, t.wDay),
          t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond};
}

}  // namespace rd::platform
