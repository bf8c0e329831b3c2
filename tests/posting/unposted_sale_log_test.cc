// A sales line the posting cannot take is named in "5471ERRO.TXT": the record is added at the
// end of the log, which is created when missing and never emptied.
#include <gtest/gtest.h>

#include "exchange/error_log.h"
#include "posting/posting_notes.h"
#include "posting_world.h"

namespace rd::test {
namespace {

TEST(UnpostedSaleLog, CreatesAMissingLogThenAppendsAtTheEnd) {
  PostingWorld w;
  w.clock.set_date(2024, 11, 3);
  w.clock.set_seconds(14 * 3600 + 5 * 60);
  ASSERT_TRUE(name_unposted_sale(w.run, "S#1;A;100;1000;"));
  EXPECT_EQ(w.file("5471erro.txt"), "\r\nNie odebrano 14:05 03.11\r\nS#1;A;100;1000;\r\n");

  w.clock.advance(3600);
  ASSERT_TRUE(name_unposted_sale(w.run, "S#2;B;200;1000;"));
  EXPECT_EQ(w.file("5471erro.txt"),
            "\r\nNie odebrano 14:05 03.11\r\nS#1;A;100;1000;\r\n"
            "\r\nNie odebrano 15:05 03.11\r\nS#2;B;200;1000;\r\n");
}

TEST(UnpostedSaleLog, KeepsWhatTheLogHeld) {
  PostingWorld w;
  w.fs().write_file("5471erro.txt", "earlier\r\n");
  ASSERT_TRUE(name_unposted_sale(w.run, "x"));
  EXPECT_EQ(w.file("5471erro.txt"),
            "earlier\r\n" + error_log_record("x", w.clock.seconds(), w.clock.today()));
}

}  // namespace
}  // namespace rd::test
