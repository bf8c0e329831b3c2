// The readout and the posting together as the cycle runs them: a sales file is booked once, and
// never when the driver could not be started or left the old file in place.
#include <gtest/gtest.h>

#include "exchange/sales_readout.h"
#include "posting_world.h"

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

}  // namespace
}  // namespace rd::test
