// What a posting run leaves behind when another station holds what it needs: the header append,
// a line append or a stock record. Each case fails on a run that writes lines without their
// header, changes stock for lines that were not written, or drops a stock change without a word.
#include <gtest/gtest.h>

#include "exchange/exchange_files.h"
#include "platform/cp852.h"
#include "posting/deferred_stock.h"
#include "posting_world.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

class PostingFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10},
            {.indeks = "B", .kod13 = "222", .ilosc = 10}});
    w.open();
  }
  // Another station's handle on a period table.
  std::unique_ptr<tables::Table> station(const std::string& table) {
    auto t = tables::open_table(w.env, PostingWorld::path(table), "station", false);
    EXPECT_TRUE(t);
    return t;
  }
  PostingWorld w;
  const std::string line_a = sale("111", "500", "2000");
  const std::string line_b = sale("222", "410", "1000");
};

TEST_F(PostingFailures, HeaderNotAppendedWritesNoLinesAndNoStock) {
  auto headers = station("dowod");
  ASSERT_TRUE(headers->lock_table());  // no new header record can be locked
  ASSERT_TRUE(w.post({line_a, line_b}));
  headers->unlock();
  EXPECT_TRUE(w.records("dowod").empty());
  EXPECT_TRUE(w.records("dow").empty());
  for (auto& a : w.records("as")) EXPECT_EQ(a["ILOSC"].num, 10_dec);
  std::string log = w.file(std::string(kErrorLogFile));
  EXPECT_EQ(log, "\r\nNie odebrano 10:00 15.05\r\n" + line_a + "\r\n" +
                     "\r\nNie odebrano 10:00 15.05\r\n" + line_b + "\r\n");
  EXPECT_EQ(w.activity(), std::vector<std::string>{" nie zapisano dowodu SD 124" +
                                                   cp852(" - sprzedaż w 5471ERRO.TXT")});
}

TEST_F(PostingFailures, LineNotAppendedChangesNeitherStockNorTotals) {
  auto lines = station("dow");
  // The first row's line append waits 15 s and fails; the lock goes before the second row.
  ASSERT_TRUE(lines->lock_table());
  const double start = w.clock.monotonic();
  w.keys.on_wait = [&](double) {
    if (w.clock.monotonic() - start >= 15) lines->unlock();
  };
  ASSERT_TRUE(w.post({line_a, line_b}));
  auto written = w.records("dow");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0]["INDEKS"].str, "B       ");
  auto stock = w.records("as");
  EXPECT_EQ(stock[0]["ILOSC"].num, 10_dec);  // row of the missing line: untouched
  EXPECT_EQ(stock[0]["B_R_I"].num, 0_dec);
  EXPECT_EQ(stock[1]["ILOSC"].num, 9_dec);
  auto header = w.records("dowod");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0]["NETTO"].num + header[0]["VAT"].num, 4.10_dec);
  EXPECT_EQ(header[0]["KWOTA"].num, 4.10_dec);  // the header counts only the line written
  // The missing sale is named under a note naming its document.
  EXPECT_EQ(w.file(std::string(kErrorLogFile)),
            "\r\nBrak w dowodzie SD 124 10:00 15.05\r\nwiersz nie dopisany do pliku DOW\r\n"
            "\r\nNie odebrano 10:00 15.05\r\n" +
                line_a + "\r\n");
}

// The stock record held for the whole wait: the line and its totals stand, the change waits for
// the next cycle (named nowhere), and is made there once the record is free.
TEST_F(PostingFailures, StockRecordLockedKeepsTheLineAndSaysSo) {
  auto stock = station("as");
  ASSERT_TRUE(stock->go_to(1) && stock->lock_record());  // article A held for the whole wait
  ASSERT_TRUE(w.post({line_a, line_b}));
  EXPECT_EQ(w.records("dow").size(), 2u);  // the sale happened: its line stands
  auto after = w.records("as");
  EXPECT_EQ(after[0]["ILOSC"].num, 10_dec);
  EXPECT_EQ(after[1]["ILOSC"].num, 9_dec);
  EXPECT_EQ(w.records("dowod")[0]["KWOTA"].num, 9.10_dec);
  EXPECT_FALSE(w.fs().exists(std::string(kErrorLogFile))) << w.file(std::string(kErrorLogFile));
  auto activity = w.activity();
  ASSERT_EQ(activity.size(), 2u);
  EXPECT_EQ(activity[0], cp852(" kasa 01: odłożono zdjęcie ze stanu SD 124 poz. 1"));
  EXPECT_EQ(activity[1], " odebrano SD 124  na kwote  9.10 " + cp852("ZŁ"));

  make_waiting_stock_changes(w.ctx, w.link.log);  // still held: it waits on
  EXPECT_EQ(w.records("as")[0]["ILOSC"].num, 10_dec);
  EXPECT_EQ(waiting_stock_change_count(w.fs()), 1u);
  stock->unlock();
  make_waiting_stock_changes(w.ctx, w.link.log);
  make_waiting_stock_changes(w.ctx, w.link.log);  // and only once
  after = w.records("as");
  EXPECT_EQ(after[0]["ILOSC"].num, 8_dec);
  EXPECT_EQ(after[0]["B_R_I"].num, 2_dec);
  EXPECT_EQ(after[0]["ILOSC_SD"].num, 2_dec);
  EXPECT_EQ(waiting_stock_change_count(w.fs()), 0u);
  EXPECT_EQ(w.activity().back(), cp852(" kasa 01: zdjęto ze stanu SD 124 poz. 1 (odłożone)"));
  EXPECT_EQ(w.records("dowod")[0]["KWOTA"].num, 9.10_dec);
  EXPECT_FALSE(w.fs().exists(std::string(kErrorLogFile)));
}

}  // namespace
}  // namespace rd::test
