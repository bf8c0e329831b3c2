// The sales readout: the document date against the working period, the activity log, the driver
// run and its error text, and when a sales file counts as written by this readout.
#include "exchange/sales_readout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "exchange/activity_log.h"
#include "exchange/exchange_fixture.h"
#include "exchange/period_dates.h"
#include "exchange/sales_file_stamp.h"
#include "platform/clock.h"
#include "platform/cp852.h"

namespace rd::test {
namespace {

int64_t day(int y, int m, int d) { return platform::julian_from_ymd(y, m, d); }

TEST(PeriodDates, MonthBounds) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"24\\02", "01.02.2024", "29.02.2024"}, {"23\\02", "01.02.2023", "28.02.2023"},
      {"00\\02", "01.02.2000", "29.02.2000"}, {"96\\02", "01.02.1996", "29.02.1996"},
      {"99\\12", "01.12.1999", "31.12.1999"}, {"24\\04", "01.04.2024", "30.04.2024"},
      {"89\\01", "01.01.2089", "31.01.2089"},
  };
  for (auto [hh, first, last] : cases) {
    EXPECT_EQ(P_MIES(hh), first) << hh;
    EXPECT_EQ(K_MIES_FK(hh), last) << hh;
  }
}

TEST(PeriodDates, DocumentDate) {
  const struct {
    int64_t today;
    const char* hh;
    int64_t expected;
  } cases[] = {
      {day(2024, 5, 15), "24\\05", day(2024, 5, 15)},  // the working period: today
      {day(2024, 3, 10), "24\\02", day(2024, 2, 29)},  // later: last day of the period
      {day(2023, 3, 1), "23\\02", day(2023, 2, 28)},
      {day(2000, 3, 1), "00\\02", day(2000, 2, 29)},
      {day(2024, 5, 15), "24\\06", day(2024, 6, 1)},  // period ahead: its first day
      {day(2024, 12, 31), "25\\01", day(2025, 1, 1)},
      {day(2024, 5, 15), "24\\13", day(2024, 5, 15)},  // no valid month: today
      {day(2024, 5, 15), "", day(2024, 5, 15)},
      {day(2024, 5, 15), "xx\\05", day(2024, 5, 15)},
  };
  for (const auto& c : cases) EXPECT_EQ(document_date(c.today, c.hh), c.expected) << c.hh;
}

TEST(ActivityLog, ScrollsFromTheSixteenthMessage) {
  ExchangeWorld w;
  for (int i = 1; i <= 15; ++i) w.log.add(" msg" + std::to_string(i));
  EXPECT_EQ(w.log.LINIA, 15);
  EXPECT_EQ(w.screen.text(6).substr(0, 13), "10:00:00 msg1");
  EXPECT_EQ(w.screen.text(20).substr(0, 14), "10:00:00 msg15");
  w.clock.advance(61);
  w.log.add(" msg16");
  EXPECT_EQ(w.log.LINIA, 16);
  EXPECT_EQ(w.screen.text(6).substr(0, 13), "10:00:00 msg2");
  EXPECT_EQ(w.screen.text(19).substr(0, 14), "10:00:00 msg15");
  EXPECT_EQ(w.screen.text(20).substr(0, 14), "10:01:01 msg16");
  w.log.add(" msg17");
  EXPECT_EQ(w.log.LINIA, 16);
  EXPECT_EQ(w.screen.text(6).substr(0, 13), "10:00:00 msg3");
  // A message wider than the screen stays one line, shortened to end at the edge with "..." (the
  // whole of it goes to the error log); the status row is cleared.
  w.screen.say(22, 0, "status");
  w.log.add(" " + std::string(100, 'E'));
  EXPECT_EQ(w.screen.text(20), "10:01:01 " + std::string(68, 'E') + "...");
  EXPECT_EQ(w.screen.text(21), std::string(80, ' '));
  EXPECT_EQ(w.screen.text(22), std::string(80, ' '));
}

class Readout : public ::testing::Test {
 protected:
  void SetUp() override {
    w.ctx.fs.make_directory("robrd");
    w.ctx.HH = "24\\05";
    w.ctx.NR_KASY = "01";
    w.ctx.PORT = 3;
    w.ctx.PREDKOSC = 0;
  }
  // The driver writes `sales` (unless null) and `error` (unless null).
  void driver(const char* sales, const char* error = nullptr, bool starts = true) {
    w.processes.action = [=, this](const std::string&) {
      platform::ProcessResult r;
      r.started = starts;
      if (!starts) {
        r.error = "not found";
        return r;
      }
      if (sales) spit("data_out.txt", sales);
      if (error) spit("error.txt", error);
      r.exit_code = 0;
      return r;
    };
  }
  std::string log_line(int n) { return w.log.TEKST[n].size() > 8 ? w.log.TEKST[n].substr(8) : ""; }
  ExchangeWorld w;
  ReadoutOutcome readout;  // of the last readout
};

TEST_F(Readout, RunsTheDriverAndDatesTheDocuments) {
  spit("data_in.txt", "S;I;1; ; ;\r\nold article line\r\n");
  driver("XX1;A;100;1000;\r\n");
  w.clock.set_date(2024, 6, 3);
  std::string status;
  w.processes.action = [&, inner = w.processes.action](const std::string& cmd) {
    status = w.screen.text(22);
    return inner(cmd);
  };
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  ASSERT_EQ(w.processes.calls.size(), 1u);
  EXPECT_EQ(w.processes.calls[0], "kortodrv.exe if=data_in.txt af=T cp=3 ct=20000 cs=9600");
  EXPECT_EQ(slurp("data_in.txt"), "S;U;2; ; ;\r\n");
  EXPECT_EQ(status.substr(0, 35), cp852("Trwa odbiór sprzedaży z kasy 01 ..."));
  EXPECT_EQ(readout.M_DATA, day(2024, 5, 31));
  EXPECT_TRUE(readout.BLAD.empty());
  EXPECT_TRUE(readout.sales_file_new);
  EXPECT_EQ(w.log.LINIA, 0);
}

TEST_F(Readout, DriverErrorGoesToTheLogAndBlad) {
  driver("", "  COM3 timeout\r\n");
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_EQ(readout.BLAD, "COM3 timeout");
  EXPECT_EQ(log_line(1), " COM3 timeout");
  EXPECT_TRUE(readout.sales_file_new);  // what the run wrote is posted
}

// Which sales files count as written by this readout. Each "false" row would book sales twice if
// the old file were posted again.
TEST_F(Readout, PostsOnlyAFileThisRunWrote) {
  spit("data_out.txt", "XX1;A;100;1000;\r\n");

  driver(nullptr, nullptr, /*starts=*/false);  // driver cannot be started
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_FALSE(readout.sales_file_new);
  EXPECT_EQ(log_line(1), cp852(" nie można uruchomić kortodrv.exe - przyczyna w 5471ERRO.TXT"));
  EXPECT_FALSE(readout.BLAD.empty());

  driver(nullptr);  // ran, but left the old file as it was
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_FALSE(readout.sales_file_new);
  EXPECT_EQ(log_line(2), cp852(" kasa 01: brak nowego pliku DATA_OUT.TXT, nic nie wgrano"));

  driver("XX2;B;200;1000;\r\n");  // a new readout
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_TRUE(readout.sales_file_new);
}

// A driver that puts back a file already posted (same bytes, same time) over another one: the
// marker recognises it.
TEST_F(Readout, FileEqualToThePostedOneIsNotNew) {
  spit("data_out.txt", "XX1;A;100;1000;\r\n");
  const SalesFileStamp posted = stamp_of(w.ctx.fs, "data_out.txt");
  ASSERT_TRUE(write_posted_marker(w.ctx.fs, "01", posted));
  ASSERT_EQ(read_posted_marker(w.ctx.fs, "01"), posted);
  spit("data_out.txt", "XX9;Z;1;1;\r\n");  // what lies there before the run
  w.processes.action = [&](const std::string&) {
    platform::ProcessResult r;
    r.started = true;
    spit("data_out.txt", "XX1;A;100;1000;\r\n");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = posted.modified_ns / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = posted.modified_ns % 1000000000;
    utimensat(AT_FDCWD, "data_out.txt", times, 0);
    return r;
  };
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_FALSE(readout.sales_file_new);
}

}  // namespace
}  // namespace rd::test
