// Stamps at midnight: every record that carries a date and a time takes both from one reading of
// the clock. The clock here is read at 23:59:59.9 on 15 May, and its date read on its own is
// already 16 May (midnight falls between two readings): a writer that read the date and the time
// apart would pair 16 May with 23:59.
#include <gtest/gtest.h>

#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "posting/posting_notes.h"
#include "posting_world.h"
#include "upload/price_error_log.h"

namespace rd::test {
namespace {

void just_before_midnight(FakeClock& clock) {
  clock.set_date(2024, 5, 15);
  clock.set_seconds(86399.9);
  clock.split_readings(0.5);
}

TEST(MidnightStamp, ErrorLogRecordsTakeDateAndTimeFromOneReading) {
  struct Case {
    const char* name;
    std::function<void(PostingWorld&)> write;
    const char* stamped;  // the stamp line as written
  } cases[] = {
      {"sales line not posted", [](PostingWorld& w) { name_unposted_sale(w.run, "S;1;111;1;100"); },
       "Nie odebrano 23:59 15.05"},
      {"posting note",
       [](PostingWorld& w) { append_posting_note(w.ctx.fs, w.clock, "Nie zmieniono", "stanu"); },
       "Nie zmieniono 23:59 15.05"},
      {"price too large",
       [](PostingWorld& w) {
         log_price_too_large(w.ctx.fs, w.clock, w.ctx.NR_KASY, "111", "TOWAR",
                             platform::Decimal(1000000000));
       },
       "Nie wyslano 23:59 15.05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    just_before_midnight(w.clock);
    c.write(w);
    const std::string log = w.file(std::string(kErrorLogFile));
    EXPECT_NE(log.find(std::string(c.stamped) + "\r\n"), std::string::npos) << log;
  }
}

TEST(MidnightStamp, DocumentHeaderTakesRDataAndRCzasFromOneReading) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111"}});
  w.open();
  just_before_midnight(w.clock);
  ASSERT_TRUE(w.post({sale("111", "100", "1000")}));
  bool found = false;
  for (auto& h : w.records("dowod")) {
    if (h["RD"].str != "SD ") continue;
    found = true;
    EXPECT_EQ(h["R_DATA"].julian, platform::julian_from_ymd(2024, 5, 15));
    EXPECT_EQ(h["R_CZAS"].str, "23:59:59");
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace rd::test
