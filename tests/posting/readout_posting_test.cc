// The readout and the posting together as the cycle runs them: a sales file is booked once, and
// never when the driver could not be started or left the old file in place.
#include <gtest/gtest.h>

#include "exchange/sales_readout.h"
#include "platform/cp852.h"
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
    double stock;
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
    ODCZYT_Z_KASY(w.ctx);
    ZROB_SD_WIRA(w.ctx, "data_out.txt");
    ZROB_SD_WIRA(w.ctx, "data_out.txt");
    EXPECT_EQ(w.records("dowod").size(), c.documents);
    EXPECT_DOUBLE_EQ(w.records("as")[0]["ILOSC"].num, c.stock);
  }
}

// A driver that rewrites the sales file with the very bytes it wrote before hands over the same
// sales again: they are not posted a second time but named under a note naming the register and
// the earlier document.
TEST(ReadoutAndPosting, TheSameBytesWrittenAgainAreNotPostedTwice) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
  w.open();
  w.ctx.HH = "24\\05";
  const std::string line = sale("111", "100", "1000");
  const std::string other = sale("111", "300", "3000");
  const struct {
    const char* name;
    std::string bytes;
    size_t documents;  // after this cycle
    double stock;
    int named;  // times `line` is named in the error log
  } cycles[] = {
      {"first readout", line + "\r\n", 1, 9, 0},
      {"the same bytes again", line + "\r\n", 1, 9, 1},
      {"and a third time", line + "\r\n", 1, 9, 2},
      {"other bytes", other + "\r\n", 2, 6, 2},
  };
  for (const auto& c : cycles) {
    SCOPED_TRACE(c.name);
    w.processes.action = [&](const std::string&) {
      platform::ProcessResult r;
      r.started = true;
      w.clock.advance(1);
      w.fs().write_file("data_out.txt", c.bytes);
      return r;
    };
    ODCZYT_Z_KASY(w.ctx);
    ZROB_SD_WIRA(w.ctx, "data_out.txt");
    EXPECT_EQ(w.records("dowod").size(), c.documents);
    EXPECT_DOUBLE_EQ(w.records("as")[0]["ILOSC"].num, c.stock);
    EXPECT_EQ(named_sales(w)[line], c.named);
  }
  const std::string log = w.file(std::string(kErrorLogFile));
  EXPECT_NE(log.find(cp852("Powtórzony plik sprzedaży kasy 01")), std::string::npos) << log;
  EXPECT_NE(log.find("jak w SD 124"), std::string::npos) << log;
}

}  // namespace
}  // namespace rd::test
