// A sales line the posting cannot take is named in "5471ERRO.TXT": the record is added at the
// end of the log, which is created when missing and never emptied, whole or not at all, and goes
// into the side copy when the log cannot take it.
#include <gtest/gtest.h>

#include "exchange/error_log.h"
#include "platform/cp852.h"
#include "posting/posting_notes.h"
#include "posting/side_copy.h"
#include "posting_world.h"
#include "support/fault_fs.h"

namespace rd::test {
namespace {

TEST(UnpostedSaleLog, CreatesAMissingLogThenAppendsAtTheEnd) {
  PostingWorld w;
  w.clock.set_date(2024, 11, 3);
  w.clock.set_seconds(14 * 3600 + 5 * 60);
  ASSERT_EQ(name_unposted_sale(w.run, "S#1;A;100;1000;"), NamedIn::kErrorLog);
  EXPECT_EQ(w.file("5471erro.txt"), "\r\nNie odebrano 14:05 03.11\r\nS#1;A;100;1000;\r\n");

  w.clock.advance(3600);
  ASSERT_EQ(name_unposted_sale(w.run, "S#2;B;200;1000;"), NamedIn::kErrorLog);
  EXPECT_EQ(w.file("5471erro.txt"),
            "\r\nNie odebrano 14:05 03.11\r\nS#1;A;100;1000;\r\n"
            "\r\nNie odebrano 15:05 03.11\r\nS#2;B;200;1000;\r\n");
}

TEST(UnpostedSaleLog, KeepsWhatTheLogHeld) {
  PostingWorld w;
  w.fs().write_file("5471erro.txt", "earlier\r\n");
  ASSERT_EQ(name_unposted_sale(w.run, "x"), NamedIn::kErrorLog);
  EXPECT_EQ(w.file("5471erro.txt"),
            "earlier\r\n" + error_log_record("x", w.clock.seconds(), w.clock.today()));
}

// A full disk at each write of the record: the log holds the whole record or is as it was, the
// side copy takes the line when the log does not, and a log that could not be cut back is told.
TEST(UnpostedSaleLog, ARecordIsWrittenWholeOrNotAtAll) {
  using Fault = FaultFileSystem::Fault;
  struct Case {
    const char* name;
    int nth;            // the write that fails (1: the log's append; 0: none armed)
    Fault fault;        // Fail: that write only; Full: it and every later write
    bool tear;          // a failed write leaves half of its bytes
    bool log_refuses;   // every write to the log fails (its truncate too)
    NamedIn where;      // where the sale is named
    bool log_left_cut;  // the log keeps half a record, and the activity log says so
  };
  const Case cases[] = {
      {"written", 0, Fault::None, false, false, NamedIn::kErrorLog, false},
      {"log append refused", 1, Fault::Fail, false, false, NamedIn::kSideCopy, false},
      {"log append torn, cut back", 1, Fault::Fail, true, false, NamedIn::kSideCopy, false},
      {"log torn and not cut back", 0, Fault::None, true, true, NamedIn::kSideCopy, true},
      {"disk full from the log on", 1, Fault::Full, false, false, NamedIn::kNowhere, false},
      {"disk full, log torn", 1, Fault::Full, true, false, NamedIn::kNowhere, true},
      {"disk full after the record", 2, Fault::Full, true, false, NamedIn::kErrorLog, false},
  };
  const std::string earlier = "\r\nNie odebrano 10:00 01.11\r\nS#0;Z;100;1000;\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultFileSystem faulty(platform::real_file_system());
    PostingWorld w(true, &faulty);
    w.fs().write_file("5471erro.txt", earlier);
    faulty.tear_failed_writes(c.tear);
    if (c.log_refuses) faulty.fail_file("5471ERRO.TXT");
    if (c.nth > 0) faulty.arm(c.nth, c.fault);
    const std::string line = "S#1;A;100;1000;";
    EXPECT_EQ(name_unposted_sale(w.run, line), c.where);
    const std::string log = w.file("5471erro.txt");
    const std::string record = error_log_record(line, w.clock.seconds(), w.clock.today());
    if (c.where == NamedIn::kErrorLog) {
      EXPECT_EQ(log, earlier + record);
    } else if (c.log_left_cut) {
      EXPECT_EQ(log, earlier + record.substr(0, record.size() / 2));
    } else {
      EXPECT_EQ(log, earlier);
    }
    const std::string aside = w.file(std::string(kSideCopy));
    EXPECT_EQ(aside.find(line + "\r\n") != std::string::npos, c.where == NamedIn::kSideCopy);
    EXPECT_EQ(w.run.unsettled_sales, c.where == NamedIn::kNowhere ? 1 : 0);
    const std::vector<std::string> activity = w.activity();
    const bool told_cut =
        !activity.empty() &&
        activity.front().find(cp852("5471ERRO.TXT: urwany zapis")) != std::string::npos;
    EXPECT_EQ(told_cut, c.log_left_cut);
  }
}

}  // namespace
}  // namespace rd::test
