// The stock rows read again into the rows kept from the previous read: unchanged rows say so, and
// a change anywhere (first or last row, a row marked deleted, the last one too, a row added) leaves
// exactly what a read into empty rows gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/decimal_of.h"
#include "upload/work_copies.h"
#include "upload_world.h"
#include "wholesale/database.h"

using namespace rd::platform::decimal_literals;

namespace rd {
namespace {

test::StockRow article(const std::string& kod13, const std::string& nazwa) {
  test::StockRow r;
  r.kod13 = kod13;
  r.indeks = kod13.substr(5, 8);
  r.nazwa = nazwa;
  r.cena2 = 2.5_dec;
  r.mag = "1";
  return r;
}

struct StockChange {
  const char* what;
  std::function<void(tables::Table&)> change;  // nothing for none
};

TEST(StockRows, ReadAgainInPlaceGivesWhatAFreshReadGives) {
  const int64_t today = 2460000;
  const StockChange changes[] = {
      {"nothing changed", nullptr},
      {"first row's price",
       [](tables::Table& t) {
         t.go_to(1);
         t.replace("CENA2", tables::Value::N(9.99_dec));
       }},
      {"last row's name",
       [](tables::Table& t) {
         t.go_to(t.record_count());
         t.replace("NAZWA", tables::Value::C("  NOWA"));
       }},
      {"a middle row deleted",
       [](tables::Table& t) {
         t.go_to(2);
         t.delete_record();
       }},
      {"the last row deleted",
       [](tables::Table& t) {
         t.go_to(t.record_count());
         t.delete_record();
       }},
      {"a row added",
       [](tables::Table& t) {
         t.append_blank();
         t.replace("NAZWA", tables::Value::C("DOPISANY"));
       }},
  };
  for (const StockChange& c : changes) {
    SCOPED_TRACE(c.what);
    test::UploadWorld world;
    world.make_database({article("5900000000001", "CHLEB"), article("5900000000002", " BULKA"),
                         article("5900000000003", "MLEKO")},
                        {{"01", "Stoisko 1", 1, "    "}});
    ASSERT_TRUE(INIT_DBF(world.ctx));
    tables::Table& stock = *world.ctx.areas.area(kAreaAs);
    StockRows kept;
    EXPECT_FALSE(read_stock_rows(stock, false, today, &kept));  // nothing was kept
    const size_t first_count = kept.count();
    if (c.change) {
      stock.set_order(0);
      ASSERT_TRUE(stock.lock_table());
      c.change(stock);
      stock.unlock();
    }
    EXPECT_EQ(read_stock_rows(stock, false, today, &kept), c.change == nullptr);
    StockRows fresh;
    read_stock_rows(stock, false, today, &fresh);
    EXPECT_EQ(kept.bytes, fresh.bytes);
    EXPECT_EQ(kept.header.record_count, fresh.header.record_count);
    const std::string what = c.what;
    EXPECT_EQ(kept.count(), first_count + (what == "a row added") - what.ends_with("deleted"));
    // Another date is another header: nothing kept counts as the same.
    EXPECT_FALSE(read_stock_rows(stock, false, today + 1, &kept));
    EXPECT_EQ(kept.bytes, fresh.bytes);
    ZAMKNIECIE_ZB(world.ctx);
  }
}

}  // namespace
}  // namespace rd
