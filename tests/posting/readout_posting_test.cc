// The readout and the posting together as the cycle runs them: a sales file is booked once, and
// never when the driver could not be started or left the old file in place; a driver that hangs
// is ended at its time limit and a driver ended by a signal is reported, nothing of such a run is
// posted and every line it left is named in the error log, once.
#include <gtest/gtest.h>

#include "app/register_cycle.h"
#include "exchange/sales_readout.h"
#include "platform/cp852.h"
#include "posting/posting_recovery.h"
#include "posting_world.h"
#include "promise_check.h"

namespace rd::test {
namespace {

TEST(ReadoutAndPosting, EachSalesFileIsBookedOnce) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
  w.open();
  w.ctx.HH = "24\\05";
  const std::string sales_1 = sale("111", "100", "1000") + "\r\n";
  const std::string sales_2 = sale("111", "300", "3000") + "\r\n";
  const struct {
    const char* name;
    bool starts;
    const std::string* writes;  // null: the driver leaves the file alone
    size_t documents;           // after this cycle
    platform::Decimal stock;
  } cycles[] = {
      {"first readout", true, &sales_1, 1, 9},
      {"driver leaves the file", true, nullptr, 1, 9},
      {"driver cannot be started", false, nullptr, 1, 9},
      {"next readout", true, &sales_2, 2, 6},
      {"posting called twice for one readout", true, nullptr, 2, 6},
  };
  for (const auto& c : cycles) {
    SCOPED_TRACE(c.name);
    w.processes.action = [&](const std::string&) {
      platform::ProcessResult r;
      r.started = c.starts;
      if (c.starts && c.writes) w.fs().write_file("data_out.txt", *c.writes);
      return r;
    };
    const ReadoutOutcome readout = ODCZYT_Z_KASY(w.ctx, w.link.log);
    ZROB_SD_WIRA(w.ctx, w.link.log, "data_out.txt", readout);
    ZROB_SD_WIRA(w.run, "data_out.txt", false);  // the same readout's file a second time
    EXPECT_EQ(w.records("dowod").size(), c.documents);
    EXPECT_EQ(w.records("as")[0]["ILOSC"].num, c.stock);
  }
}

// Two readouts can honestly be the same bytes (one article sold once in each cycle; a sales line
// carries no time): a driver run that writes the very bytes posted before has its sales posted
// again, with an activity-log line naming the earlier document. A file the driver did not write
// in the run (it left the old one in place and reported an error) stays unposted.
TEST(ReadoutAndPosting, TheSameBytesWrittenAgainArePostedAgain) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
  w.open();
  w.ctx.HH = "24\\05";
  const std::string line = sale("111", "100", "1000") + "\r\n";
  const std::string other = sale("111", "300", "3000") + "\r\n";
  const struct {
    const char* name;
    const std::string* writes;  // null: the driver leaves the file alone, with an error
    size_t documents;           // after this cycle
    platform::Decimal stock;
    const char* note;  // the activity-log line about a repeated file; empty: none
  } cycles[] = {
      {"first readout", &line, 1, 9, ""},
      {"the same bytes again", &line, 2, 8, " kasa 01: sprzedaż taka sama jak w SD 124"},
      {"driver leaves the file and fails", nullptr, 2, 8, ""},
      {"and a third time", &line, 3, 7, " kasa 01: sprzedaż taka sama jak w SD 125"},
      {"other bytes", &other, 4, 4, ""},
  };
  for (const auto& c : cycles) {
    SCOPED_TRACE(c.name);
    w.fs().remove(kDriverErrorFile);
    w.processes.action = [&](const std::string&) {
      platform::ProcessResult r;
      r.started = true;
      w.clock.advance(1);
      if (c.writes) {
        w.fs().write_file("data_out.txt", *c.writes);
      } else {
        w.fs().write_file(kDriverErrorFile, "brak odpowiedzi kasy\r\n");
      }
      return r;
    };
    ActivityLog log(w.ctx);  // this cycle's lines only
    const ReadoutOutcome readout = ODCZYT_Z_KASY(w.ctx, log);
    ZROB_SD_WIRA(w.ctx, log, "data_out.txt", readout);
    EXPECT_EQ(w.records("dowod").size(), c.documents);
    EXPECT_EQ(w.records("as")[0]["ILOSC"].num, c.stock);
    std::vector<std::string> repeated;
    for (int i = 1; i <= log.LINIA; ++i) {
      if (log.TEKST[i].find(cp852("taka sama")) != std::string::npos) {
        repeated.push_back(log.TEKST[i].substr(8));
      }
    }
    EXPECT_EQ(repeated,
              *c.note ? std::vector<std::string>{cp852(c.note)} : std::vector<std::string>{});
  }
  EXPECT_TRUE(named_sales(w).empty());
}

std::string read_file(platform::FileSystem& fs, const char* name) {
  std::string text;
  fs.read_file(name, &text);
  return text;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(ReadoutAndPosting, ACutDriverRunPostsNothingAndNamesWhatItLeft) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
  w.open();
  w.ctx.HH = "24\\05";
  w.processes.clock = &w.clock;
  const std::string left = sale("111", "100", "1000") + "\r\n" + sale("111", "200", "2000") + "\n";
  const std::string later = sale("111", "300", "3000") + "\r\n";
  const std::string last = sale("111", "400", "2000") + "\r\n";
  enum class Run { kEnds, kHangs, kSignal };
  const struct {
    const char* name;
    Run run;
    const std::string* writes;  // null: the driver leaves the file alone
    size_t documents;           // after this cycle
    platform::Decimal stock;
    size_t named;          // "Nie odebrano" records in the error log after this cycle
    const char* activity;  // the cycle's last activity-log line contains this
  } cycles[] = {
      {"hangs after writing the sales file", Run::kHangs, &left, 0, 10, 2,
       "zatrzymany po limicie czasu - sprzedaż w 5471ERRO.TXT"},
      {"next run leaves the file: still not posted", Run::kEnds, nullptr, 0, 10, 2,
       "brak nowego pliku"},
      {"hangs without writing anything", Run::kHangs, nullptr, 0, 10, 2, "nic nie wgrano"},
      {"ended by a signal after writing", Run::kSignal, &later, 0, 10, 3, "sygnałem 9"},
      {"a run that ends is posted again", Run::kEnds, &last, 1, 8, 3, "odebrano SD"},
  };
  for (const auto& c : cycles) {
    SCOPED_TRACE(c.name);
    const double before = w.clock.monotonic();
    w.processes.never_ends = [&](const std::string&) { return c.run == Run::kHangs; };
    w.processes.action = [&](const std::string&) {
      platform::ProcessResult r;
      r.started = true;
      r.exit_code = 0;
      if (c.writes) w.fs().write_file("data_out.txt", *c.writes);
      if (c.run == Run::kSignal) r.signal = 9, r.exit_code = 128 + 9;
      return r;
    };
    const int ended = w.processes.ended;
    post_register_sales(w.link, read_register(w.link));
    EXPECT_EQ(w.processes.ended, ended + (c.run == Run::kHangs ? 1 : 0));
    if (c.run == Run::kHangs) {
      // Ten times the driver's timeout of 20 s is less than the shortest limit, five minutes; to
      // it comes ten times the 12-byte request's time on the line at 9600 bit/s.
      EXPECT_DOUBLE_EQ(w.clock.monotonic() - before, 300 + 10 * 12 * 10 / 9600.0);
    }
    EXPECT_EQ(w.records("dowod").size(), c.documents);
    EXPECT_EQ(w.records("as")[0]["ILOSC"].num, c.stock);
    const std::string log = read_file(w.fs(), "5471erro.txt");
    EXPECT_EQ(count(log, "Nie odebrano"), c.named) << log;
    ASSERT_FALSE(w.activity().empty());
    EXPECT_NE(w.activity().back().find(cp852(c.activity)), std::string::npos)
        << w.activity().back();
  }
  const std::string log = read_file(w.fs(), "5471erro.txt");
  EXPECT_EQ(count(log, cp852("Przerwany odczyt kasy 01")), 3u) << log;
  EXPECT_NE(log.find(cp852("zatrzymany po limicie czasu")), std::string::npos);
  EXPECT_NE(log.find(cp852("przerwany sygnałem 9")), std::string::npos);
  // Both lines of the hung run's file are named, the one ended by LF alone as well.
  EXPECT_NE(log.find(sale("111", "200", "2000") + "\r\n"), std::string::npos) << log;

  // A restart reports none of them a second time: each cut file was settled once named.
  const size_t named = count(log, "Nie odebrano");
  finish_interrupted_posting(w.ctx, w.link.log);
  EXPECT_EQ(count(read_file(w.fs(), "5471erro.txt"), "Nie odebrano"), named);
}

}  // namespace
}  // namespace rd::test
