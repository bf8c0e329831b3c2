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
  // The walk moves the work table's own record position and leaves it at the end, so the tests
  // call this after their last ADD_WIERSZ.
  tables::Table* dd = w.ctx.areas.area(kAreaDd);
  for (dd->go_top(); !dd->eof(); dd->skip()) {
    PostingWorld::Record r;
    for (const auto& f : dd->fields()) r[f.name] = dd->get(f.name);
    out.push_back(std::move(r));
  }
  return out;
}

// One lookup scenario. The expected return value is derived from expect_mag alone, so a rejected
// case must leave it empty; expect_indeks is compared when the line is taken.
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
  // The stock is built so that the article found reveals the rule used. Code 12345 is A5 as
  // written, but with 28 put in front it becomes 2812345, which is A28. Code 5900001 and index
  // 12345678 exist in warehouses 1 and 2, so the stored MAG shows which warehouse rule decided.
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
  // The second row puts "felus" in lower case after 20 blanks, so the search must ignore case and
  // look beyond the first 20 characters of the company name. In the fourth row SOKOLAN has to win
  // although both the name and FELUS.TXT ask for the mapping. Without KOD13 the code is matched by
  // its first 8 characters: 12345678XYZ finds index 12345678.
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
    // A new world for each case keeps rows, settings and FELUS.TXT of one case from deciding the
    // next.
    PostingWorld w;
    PostingOptions o;
    o.kod13 = c.kod13;
    o.company = c.company;
    w.make(stock, o);
    if (c.felus_file) w.fs().write_file("FELUS.TXT", "");
    w.ctx.settings.set("J_NAZWA", Value::C(c.j_nazwa));
    w.open();
    // Assigned after open(), so the case's warehouse replaces whatever opening may have left
    // there.
    w.ctx.PS_MAG = c.ps_mag;
    bool taken = ADD_WIERSZ(w.run, c.line);
    ASSERT_EQ(taken, !c.expect_mag.empty());
    auto rows = work_rows(w);
    if (!taken) {
      // A rejected line must not leave a blank or half-filled row behind.
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["MAG"].str, c.expect_mag);
    // INDEKS is stored blank-padded to 8 characters: "A28" plus 8 blanks is 11 characters, cut to
    // "A28" and 5 blanks, while "12345678" comes through unchanged.
    EXPECT_EQ(rows[0]["INDEKS"].str, (c.expect_indeks + "        ").substr(0, 8));
  }
}

// The article line sends KOD13 without its leading zeros, and a "28" code as its last five digits
// under short in-store codes; a sale under such a code is found by the forms it can stand for,
// when exactly one of them finds an article (the warehouse rules as for a code found as written).
TEST(AddWiersz, SentCodeForms) {
  // Restoring zeros means padding to 13 digits: 590123456 becomes 0000590123456. Code 5901234 is
  // stored both as written and padded, to show that the written form wins. For 77777 the padded
  // form is AMB and the padded 28 form, 0000002877777, is AMB28, which makes the code ambiguous
  // under short codes.
  const std::vector<Article> stock = {
      {.mag = "1", .indeks = "Z13", .kod13 = "0000590123456"},
      {.mag = "2", .indeks = "Z13B", .kod13 = "0000590123456"},
      {.mag = "1", .indeks = "ASIS", .kod13 = "5901234"},
      {.mag = "1", .indeks = "ZASIS", .kod13 = "0000005901234"},
      {.mag = "1", .indeks = "F28Z", .kod13 = "0000002812345"},
      {.mag = "1", .indeks = "AMB28", .kod13 = "0000002877777"},
      {.mag = "1", .indeks = "AMB", .kod13 = "0000000077777"},
  };
  // The same code can change its outcome with the company: 12345 reaches F28Z through
  // 0000002812345 under FELUS, but is refused under SOKOLAN FELUS, where no 28 form is tried.
  // Likewise 77777 is refused under FELUS and finds AMB under X.
  const struct {
    const char* name;
    std::string company, j_nazwa, ps_mag, code;
    std::string expect_indeks;  // empty: named, not taken
  } cases[] = {
      {"found as written before any other form", "X", "", "    ", "5901234", "ASIS"},
      {"zeros restored, code alone: highest warehouse", "X", "", "    ", "590123456", "Z13B"},
      {"zeros restored, KOD13 title + warehouse 1", "X", "KOD13", "1   ", "590123456", "Z13"},
      {"zeros restored, warehouse without it", "X", "KOD13", "3   ", "590123456", ""},
      {"28 mapping with zeros restored", "FELUS", "", "    ", "12345", "F28Z"},
      {"no short codes: no 28 forms", "SOKOLAN FELUS", "", "    ", "12345", ""},
      {"two forms find two articles: not guessed", "FELUS", "", "    ", "77777", ""},
      {"only the zero form without short codes", "X", "", "    ", "77777", "AMB"},
      {"no form finds anything", "FELUS", "", "    ", "424242", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    PostingOptions o;
    o.company = c.company;
    w.make(stock, o);
    w.ctx.settings.set("J_NAZWA", Value::C(c.j_nazwa));
    w.open();
    w.ctx.PS_MAG = c.ps_mag;
    const std::string line = sale(c.code, "250", "2000");
    const bool taken = ADD_WIERSZ(w.run, line);
    ASSERT_EQ(taken, !c.expect_indeks.empty());
    auto rows = work_rows(w);
    const std::string log = w.file(std::string(kErrorLogFile));
    if (!taken) {
      EXPECT_TRUE(rows.empty());
      // Comparing the whole log proves that one refused line gives one record, however many forms
      // of the code were tried.
      EXPECT_EQ(log, "\r\nNie odebrano 10:00 15.05\r\n" + line + "\r\n");
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["INDEKS"].str, (c.expect_indeks + "        ").substr(0, 8));
    // A code found through a restored form counts as a normal sale and leaves no trace in the
    // error log.
    EXPECT_EQ(log, "");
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
  // The sent value is in hundredths and the quantity in thousandths: 1999 is 19.99 and 6000 is 6.
  ASSERT_TRUE(ADD_WIERSZ(w.run, sale("111", "1999", "6000")));
  ASSERT_TRUE(ADD_WIERSZ(w.run, sale("222", "500", "2000")));
  ASSERT_TRUE(ADD_WIERSZ(w.run, sale("111", "350", "0")));
  auto rows = work_rows(w);
  ASSERT_EQ(rows.size(), 3u);
  auto& r = rows[0];
  EXPECT_EQ(r["WARTOSC"].num, 19.99_dec);
  EXPECT_EQ(r["BRUTTO"].num, 19.99_dec);
  EXPECT_EQ(r["ILOSC"].num, 6.0_dec);
  // 19.99 / 6 = 3.33166..., rounded to four decimals.
  EXPECT_EQ(r["CENA"].num, 3.3317_dec);
  // The tax is the part contained in the gross value: 19.99 * 23 / 123 = 3.73796..., rounded to
  // four decimals.
  EXPECT_EQ(r["PODATEK"].num, 3.7380_dec);
  // This price comes from the stock record, not from the sales line.
  EXPECT_EQ(r["CENA0"].num, 2.5_dec);
  EXPECT_EQ(r["RD"].str, "SD ");
  EXPECT_EQ(r["R_P"].str + r["S_Z"].str + r["KTO"].str + r["NB"].str, "RSOB");
  EXPECT_EQ(r["NRD"].str, "     124");
  EXPECT_EQ(r["DATA"].julian, w.run.M_DATA);
  EXPECT_EQ(r["NAZWA"].str.substr(0, 5), "CHLEB");
  EXPECT_EQ(r["PKWIU"].str, "10.71     ");
  EXPECT_EQ(r["LP"].str, "  1");
  EXPECT_EQ(rows[1]["PODATEK"].num, 0_dec);  // "ZW"
  // With no quantity to divide by, the price is stored as 0, while the value of 3.50 is kept.
  EXPECT_EQ(rows[2]["CENA"].num, 0_dec);     // quantity 0
  EXPECT_EQ(rows[2]["WARTOSC"].num, 3.5_dec);
  EXPECT_EQ(w.run.accepted_sales_lines.size(), 3u);
}

TEST(AddWiersz, RejectedLinesLogAndKeepTheCounter) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111"}});
  w.open();
  const std::string unknown = sale("999", "100", "1000");
  // Article 111 is in stock, so it is the quantity that gets this line refused.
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
  // Three refusals lie between the first and second accepted lines, yet the last accepted one is
  // number 3: refused lines use up no number.
  EXPECT_EQ(rows[2]["LP"].str, "  3");
  // Two entries for three refusals: the unknown code and the oversized quantity are reported, the
  // broken line is not.
  EXPECT_EQ(w.activity(),
            std::vector<std::string>(2, cp852(" problem z wgraniem odebranej sprzedaży")));
  std::string log = w.file(std::string(kErrorLogFile));
  EXPECT_EQ(log, "\r\nNie odebrano 10:00 15.05\r\n" + unknown + "\r\n" +
                     "\r\nNie odebrano 10:00 15.05\r\n" + too_big + "\r\n");
  // The streamed message is evaluated when the check fails, so errors[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(w.errors.empty()) << w.errors[0];
}

// A line with the first three ";" of a sale that cannot be read whole is named under a note saying
// why (only characters 3 to 122 are read); a line with fewer ";" stays passed over in silence.
TEST(AddWiersz, UnreadableLinesAreNamed) {
  // The first three ";" at characters 6, 107 and 111, the fourth at 136.
  const std::string past_122 =
      "S;111;" + std::string(100, 'N') + ";100;" + std::string(20, ' ') + "1000;";
  // Characters 1 and 2 are the tag, and separators are counted after it. In past_122 the 20 blanks
  // fill characters 112 to 131, so reading stops inside them and the fourth ";" is out of reach.
  // In ";;111;NAZWA;100" two of the four ";" belong to the tag, which leaves two and so silence.
  const struct {
    const char* name;
    std::string line;
    const char* reason;  // null: passed over without a word
  } cases[] = {
      {"fourth \";\" past character 122", past_122,
       "pola sprzedaży poza znakami 3-122 wiersza - sprzedaż poniżej nie wgrana"},
      {"fourth \";\" missing", "S;111;NAZWA;100;1000",
       "brak czwartego średnika - sprzedaż poniżej nie wgrana"},
      {"only two \";\"", "S;111;NAZWA;100", nullptr},
      {"the tag's \";\" do not count", ";;111;NAZWA;100", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    // Code 111 exists in stock, so a refusal here comes from the shape of the line and not from
    // the article lookup.
    w.make({{.indeks = "A", .kod13 = "111"}});
    w.open();
    EXPECT_FALSE(ADD_WIERSZ(w.run, c.line));
    EXPECT_TRUE(work_rows(w).empty());
    const std::string log = w.file(std::string(kErrorLogFile));
    if (!c.reason) {
      EXPECT_EQ(log, "");
      EXPECT_TRUE(w.activity().empty());
      EXPECT_EQ(w.run.BLAD, "");
      continue;
    }
    // Two records in a fixed order: the reason first, then the usual record with the line itself.
    // Each opens with its own line break, hence the empty line between them.
    EXPECT_EQ(log, "\r\nWiersz nieczytelny 10:00 15.05\r\n" + cp852(c.reason) +
                       "\r\n\r\nNie odebrano 10:00 15.05\r\n" + c.line + "\r\n");
    // Two log records still make one activity entry.
    EXPECT_EQ(w.activity(),
              std::vector<std::string>{cp852(" problem z wgraniem odebranej sprzedaży")});
    EXPECT_EQ(w.run.BLAD, c.line);
  }
}

}  // namespace
}  // namespace rd::test
