// The error log record and its append at the end of "5471ERRO.TXT".
#include "exchange/error_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "exchange/exchange_fixture.h"
#include "platform/clock.h"

namespace rd {
namespace {

TEST(ErrorLogRecord, Layout) {
  int64_t november3 = platform::julian_from_ymd(2024, 11, 3);
  EXPECT_EQ(error_log_record("S#99;X;100;1000;", 14 * 3600 + 5 * 60 + 59.9, november3),
            "\r\nNie odebrano 14:05 03.11\r\nS#99;X;100;1000;\r\n");
  EXPECT_EQ(error_log_record("", 0, platform::julian_from_ymd(2024, 1, 9)),
            "\r\nNie odebrano 00:00 09.01\r\n\r\n");
}

TEST(ErrorLogAppend, CreatesAMissingLogThenAppendsAtTheEnd) {
  test::ExchangeWorld world;
  world.clock.set_date(2024, 11, 3);
  world.clock.set_seconds(14 * 3600 + 5 * 60);
  ASSERT_TRUE(append_error_log(world.ctx.fs, world.ctx.clock, "S#1;A;100;1000;"));
  EXPECT_EQ(test::slurp("5471erro.txt"), "\r\nNie odebrano 14:05 03.11\r\nS#1;A;100;1000;\r\n");

  world.clock.advance(3600);
  ASSERT_TRUE(append_error_log(world.ctx.fs, world.ctx.clock, "S#2;B;200;1000;"));
  EXPECT_EQ(test::slurp("5471erro.txt"),
            "\r\nNie odebrano 14:05 03.11\r\nS#1;A;100;1000;\r\n"
            "\r\nNie odebrano 15:05 03.11\r\nS#2;B;200;1000;\r\n");
}

TEST(ErrorLogAppend, KeepsWhatTheLogHeld) {
  test::ExchangeWorld world;
  test::spit("5471erro.txt", "earlier\r\n");
  ASSERT_TRUE(append_error_log(world.ctx.fs, world.ctx.clock, "x"));
  EXPECT_EQ(test::slurp("5471erro.txt"),
            "earlier\r\n" + error_log_record("x", world.clock.seconds(), world.clock.today()));
}

TEST(ErrorLogAppend, ALogThatCannotBeCreatedIsReportedNotFatal) {
  test::ExchangeWorld world;
  // A directory of that name: the log can be neither opened nor created.
  ASSERT_EQ(mkdir("5471erro.txt", 0755), 0);
  EXPECT_FALSE(append_error_log(world.ctx.fs, world.ctx.clock, "x"));
}

}  // namespace
}  // namespace rd
