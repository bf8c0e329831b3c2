// The error log record.
#include "exchange/error_log.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace rd {
namespace {

// Pins the layout of an error log record: an empty line, a heading with time and day, then the
// text.
TEST(ErrorLogRecord, Layout) {
  int64_t november3 = platform::julian_from_ymd(2024, 11, 3);
  // Seconds are cut, not rounded: 14:05:59.9 stays 14:05.
  EXPECT_EQ(error_log_record("S#99;X;100;1000;", 14 * 3600 + 5 * 60 + 59.9, november3),
            "\r\nNie odebrano 14:05 03.11\r\nS#99;X;100;1000;\r\n");
  EXPECT_EQ(error_log_record("", 0, platform::julian_from_ymd(2024, 1, 9)),
            "\r\nNie odebrano 00:00 09.01\r\n\r\n");
}

}  // namespace
}  // namespace rd
