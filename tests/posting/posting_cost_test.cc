// What posting a sales line costs in file reads and writes: the same sales posted into a small
// period and into one ten times larger read and write about as many bytes, so no table or index is
// read whole and a line costs its index searches (a level more at most) and its own records.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "posting_world.h"
#include "support/counting_fs.h"

namespace rd::test {
namespace {

using tables::Value;

std::string code_of(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "590%010d", i);
  return buf;
}

struct Cost {
  int64_t read = 0;
  int64_t written = 0;
  int64_t period_bytes = 0;  // the stock, document line and header tables with their indexes
};

// Posts the same `sales` lines into a period of `articles` stock rows, `lines` document lines and
// `lines / 5` headers, and counts the bytes the posting alone read and wrote.
Cost post_into_period(int articles, int lines, int sales) {
  CountingFileSystem files;
  PostingWorld w(true, &files);
  std::vector<Article> stock;
  for (int i = 0; i < articles; ++i) {
    char indeks[16];
    std::snprintf(indeks, sizeof indeks, "%08d", i);
    stock.push_back({.mag = "1", .indeks = indeks, .kod13 = code_of(i), .ilosc = 1000});
  }
  PostingOptions o;
  for (int d = 1; d <= lines / 5; ++d) o.headers.push_back(d);
  o.counter = lines / 5;
  w.make(stock, o);
  {
    const TableSchema dow = document_line_table(kPeriod);
    auto t = tables::open_table(w.env, PostingWorld::path("dow"), "fill", true);
    EXPECT_TRUE(t);
    for (int i = 0; i < lines; ++i) {
      char indeks[16];
      std::snprintf(indeks, sizeof indeks, "%08d", (i * 7) % articles);
      t->append_record({{"RD", Value::C("SD ")},
                        {"NRD", Value::C(document_number_text(1 + i / 5))},
                        {"MAG", Value::C("1")},
                        {"INDEKS", Value::C(indeks)},
                        {"ILOSC", Value::N(1)}});
    }
    EXPECT_TRUE(build_indexes(*t, dow));
  }
  w.open();
  std::vector<std::string> sold;
  for (int i = 0; i < sales; ++i) sold.push_back(sale(code_of((i * 37) % articles), "250", "1000"));
  w.write_sales(sold);
  files.bytes_read = files.bytes_written = 0;
  EXPECT_TRUE(ZROB_SD_WIRA(w.run, "data_out.txt", true));
  Cost cost{files.bytes_read, files.bytes_written, 0};
  EXPECT_EQ(w.records("dow").size(), static_cast<size_t>(lines + sales));
  EXPECT_TRUE(w.errors.empty()) << w.errors[0];
  for (const char* name : {"as.dbf", "as.ntx", "as2.ntx", "as3.ntx", "dow.dbf", "dow1.ntx",
                           "dow2.ntx", "dow3.ntx", "dowod.dbf", "dowod1.ntx", "dowod2.ntx"}) {
    const int64_t size = w.fs().file_size(PostingWorld::path(name));
    EXPECT_GT(size, 0) << name;
    cost.period_bytes += size;
  }
  return cost;
}

TEST(PostingCost, ALineCostsAboutTheSameInAPeriodTenTimesLarger) {
  const int sales = 40;
  const Cost small = post_into_period(300, 3000, sales);
  const Cost large = post_into_period(3000, 30000, sales);
  SCOPED_TRACE("read " + std::to_string(small.read) + " / " + std::to_string(large.read) +
               ", written " + std::to_string(small.written) + " / " +
               std::to_string(large.written) + ", period " + std::to_string(small.period_bytes) +
               " / " + std::to_string(large.period_bytes));
  ASSERT_GT(large.period_bytes, 9 * small.period_bytes);
  // A level more in each of the six index trees a line searches or changes (pages of 1,024
  // bytes) at most: measured 2.3 KB a line more read and 2.1 KB more written.
  const int64_t deeper = int64_t{sales} * 6 * 1024;
  EXPECT_LE(large.read, small.read + deeper);
  EXPECT_LE(large.written, small.written + deeper);
  // And all of it far below one read of the period.
  EXPECT_LT(large.read, large.period_bytes / 10);
}

}  // namespace
}  // namespace rd::test
