// Interpreting sales lines into rows of the sales work table: the article lookup for stock tables
// with and without KOD13, the code-28 mapping, the computed values as stored, rejected lines.
#include "posting/sales_rows.h"

#include <gtest/gtest.h>

#include "exchange/exchange_files.h"
#include "platform/cp852.h"
#include "posting_world.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

using tables::Value;

// Rows of the sales work table in record order.
std::vector<PostingWorld::Record> work_rows(PostingWorld& w) {
  std::vector<PostingWorld::Record> out;
  tables::Table* dd = w.ctx.areas.area(kAreaDd);
  for (dd->go_top(); !dd->eof(); dd->skip()) {
    PostingWorld::Record r;
    for (const auto& f : dd->fields()) r[f.name] = dd->get(f.name);
    out.push_back(std::move(r));
  }
  return out;
}

struct LookupCase {
  const char* name;
  std::string company;
  bool felus_file;
  bool kod13;
  std::string j_nazwa;
  std::string ps_mag;
  std::string line;
  std::string expect_mag, expect_indeks;  // empty: not found
};

TEST(AddWiersz, LookupAndCode28Cases) {
  const std::vector<Article> stock = {
      {.mag = "1", .indeks = "A28", .kod13 = "2812345"},
      {.mag = "1", .indeks = "A5", .kod13 = "12345"},
      {.mag = "1", .indeks = "B6", .kod13 = "123456"},
      {.mag = "1", .indeks = "C1", .kod13 = "5900001"},
      {.mag = "2", .indeks = "C2", .kod13 = "5900001"},
      {.mag = "1", .indeks = "12345678"},
      {.mag = "2", .indeks = "12345678"},
  };
  const std::string felus_line = sale("12345", "250", "2000");
  const LookupCase cases[] = {
      {"felus company maps a 5-char code", "HURTOWNIA FELUS", false, true, "", "    ", felus_line,
       "1", "A28"},
      {"felus in the second name part", std::string(20, ' ') + "felus sp", false, true, "", "    ",
       felus_line, "1", "A28"},
      {"FELUS.TXT maps it too", "HURTOWNIA", true, true, "", "    ", felus_line, "1", "A28"},
      {"SOKOLAN never maps", "SOKOLAN FELUS", true, true, "", "    ", felus_line, "1", "A5"},
      {"no felus: code as sent", "HURTOWNIA", false, true, "", "    ", felus_line, "1", "A5"},
      {"6-char code never mapped", "FELUS", true, true, "", "    ", sale("123456", "1", "1"), "1",
       "B6"},
      {"code alone: highest warehouse", "X", false, true, "", "    ", sale("5900001", "1", "1"),
       "2", "C2"},
      {"KOD13 title + warehouse 1", "X", false, true, "OBSLUGA KOD13", "1   ",
       sale("5900001", "1", "1"), "1", "C1"},
      {"warehouse ignored without KOD13 in title", "X", false, true, "OBSLUGA", "1   ",
       sale("5900001", "1", "1"), "2", "C2"},
      {"KOD13 title, blank warehouse", "X", false, true, "kod13", "    ", sale("5900001", "1", "1"),
       "2", "C2"},
      {"unknown code", "X", false, true, "", "    ", sale("999", "1", "1"), "", ""},
      {"no KOD13, blank warehouse: warehouse 1", "X", false, false, "", "    ",
       sale("12345678XYZ", "1", "1"), "1", "12345678"},
      {"no KOD13, warehouse 2 as stored", "X", false, false, "", "2   ", sale("12345678", "1", "1"),
       "2", "12345678"},
      {"no KOD13, all-warehouses list", "X", false, false, "", "123456789QWE",
       sale("12345678", "1", "1"), "1", "12345678"},
      {"no KOD13 never maps", "FELUS", true, false, "", "    ", sale("12345", "1", "1"), "", ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    PostingOptions o;
    o.kod13 = c.kod13;
    o.company = c.company;
    w.make(stock, o);
    if (c.felus_file) w.fs().write_file("FELUS.TXT", "");
    w.ctx.settings.set("J_NAZWA", Value::C(c.j_nazwa));
    w.open();
    w.ctx.PS_MAG = c.ps_mag;
    bool taken = ADD_WIERSZ(w.run, c.line);
    ASSERT_EQ(taken, !c.expect_mag.empty());
    auto rows = work_rows(w);
    if (!taken) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["MAG"].str, c.expect_mag);
    EXPECT_EQ(rows[0]["INDEKS"].str, (c.expect_indeks + "        ").substr(0, 8));
  }
}

TEST(AddWiersz, ValuesAsStored) {
  PostingWorld w;
  w.make({{.indeks = "A",
           .kod13 = "111",
           .nazwa = "CHLEB",
           .cena0 = 2.5_dec,
           .podatek0 = "23",
           .pkwiu = "10.71"},
          {.indeks = "B", .kod13 = "222", .podatek0 = "ZW"}});
  w.open();
  w.run.M_NRD = "     124";
  ASSERT_TRUE(ADD_WIERSZ(w.run, sale("111", "1999", "6000")));
  ASSERT_TRUE(ADD_WIERSZ(w.run, sale("222", "500", "2000")));
  ASSERT_TRUE(ADD_WIERSZ(w.run, sale("111", "350", "0")));
  auto rows = work_rows(w);
  ASSERT_EQ(rows.size(), 3u);
  auto& r = rows[0];
  EXPECT_EQ(r["WARTOSC"].num, 19.99_dec);
  EXPECT_EQ(r["BRUTTO"].num, 19.99_dec);
  EXPECT_EQ(r["ILOSC"].num, 6.0_dec);
  EXPECT_EQ(r["CENA"].num, 3.3317_dec);
  EXPECT_EQ(r["PODATEK"].num, 3.7380_dec);
  EXPECT_EQ(r["CENA0"].num, 2.5_dec);
  EXPECT_EQ(r["RD"].str, "SD ");
  EXPECT_EQ(r["R_P"].str + r["S_Z"].str + r["KTO"].str + r["NB"].str, "RSOB");
  EXPECT_EQ(r["NRD"].str, "     124");
  EXPECT_EQ(r["DATA"].julian, w.run.M_DATA);
  EXPECT_EQ(r["NAZWA"].str.substr(0, 5), "CHLEB");
  EXPECT_EQ(r["PKWIU"].str, "10.71     ");
  EXPECT_EQ(r["LP"].str, "  1");
  EXPECT_EQ(rows[1]["PODATEK"].num, 0_dec);  // "ZW"
  EXPECT_EQ(rows[2]["CENA"].num, 0_dec);     // quantity 0
  EXPECT_EQ(rows[2]["WARTOSC"].num, 3.5_dec);
  EXPECT_EQ(w.run.accepted_sales_lines.size(), 3u);
}

TEST(AddWiersz, RejectedLinesLogAndKeepTheCounter) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111"}});
  w.open();
  const std::string unknown = sale("999", "100", "1000");
  const std::string too_big = sale("111", "1", "99999999999999999");
  EXPECT_TRUE(ADD_WIERSZ(w.run, sale("111", "100", "1000")));
  EXPECT_FALSE(ADD_WIERSZ(w.run, unknown));
  EXPECT_EQ(w.run.BLAD, unknown);
  EXPECT_FALSE(ADD_WIERSZ(w.run, "XXbroken;line"));  // ignored: no message
  EXPECT_FALSE(ADD_WIERSZ(w.run, too_big));          // would overflow the work table
  EXPECT_TRUE(ADD_WIERSZ(w.run, sale("111", "100", "1000")));
  EXPECT_TRUE(ADD_WIERSZ(w.run, sale("111", "100", "1000")));
  auto rows = work_rows(w);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["LP"].str, "  3");
  EXPECT_EQ(w.activity(),
            std::vector<std::string>(2, cp852(" problem z wgraniem odebranej sprzedaży")));
  std::string log = w.file(std::string(kErrorLogFile));
  EXPECT_EQ(log, "\r\nNie odebrano 10:00 15.05\r\n" + unknown + "\r\n" +
                     "\r\nNie odebrano 10:00 15.05\r\n" + too_big + "\r\n");
  EXPECT_TRUE(w.errors.empty()) << w.errors[0];
}

}  // namespace
}  // namespace rd::test
