// The sales document: numbering under the counter lock, header, lines, totals and rounding, the
// stock changes with the optional fields, the closing message, and the runs that write nothing.
#include "posting/sales_document.h"

#include <gtest/gtest.h>

#include "exchange/exchange_files.h"
#include "platform/cp852.h"
#include "posting/deferred_sales.h"
#include "posting/side_copy.h"
#include "posting_world.h"
#include "support/fault_fs.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

using tables::Value;

// Selects on both kind and number. The number goes through document_number_text because NRD is
// stored padded ("     124" for 124), so callers can pass plain digits; std::stoi throws if the
// text holds no number.
std::vector<PostingWorld::Record> documents(PostingWorld& w, const std::string& number) {
  std::vector<PostingWorld::Record> out;
  for (auto& r : w.records("dowod")) {
    if (r["RD"].str == "SD " && r["NRD"].str == document_number_text(std::stoi(number))) {
      out.push_back(r);
    }
  }
  return out;
}

// headers lists the numbers of SD headers already standing in dowod before the run; expect_counter
// is the counter's value after posting, which must end at the number given to the new document.
struct NumberCase {
  const char* name;
  std::vector<int> headers;
  int expect_number;
  double expect_counter;
};

// The counter starts at 123. With no headers the next number, 124, is free; with 124 and 125
// already taken the numbering steps past them to 126 and stores 126, so the counter catches up
// with the headers.
TEST(SalesDocument, Numbering) {
  const NumberCase cases[] = {
      {"counter + 1", {}, 124, 124},
      {"counter lagging behind the headers", {124, 125}, 126, 126},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    PostingOptions o;
    o.headers = c.headers;
    w.make({{.indeks = "A", .kod13 = "111"}}, o);
    w.open();
    ASSERT_TRUE(w.post({sale("111", "100", "1000")}));
    EXPECT_EQ(w.run.M_NRD, document_number_text(c.expect_number));
    EXPECT_EQ(documents(w, std::to_string(c.expect_number)).size(), 1u);
    EXPECT_EQ(w.counter(), c.expect_counter);
    // The sale's value field "100" is in hundredths, hence 1.00 in the closing message.
    EXPECT_EQ(w.activity().back(), " odebrano SD " + std::to_string(c.expect_number) +
                                       "  na kwote  1.00 " + cp852("ZŁ"));
    // The prepared headers have no lines of their own, so the single dow record belongs to the new
    // document.
    EXPECT_EQ(w.records("dow").size(), 1u);
  }
}

// Another station holds the counter for the whole wait. The number that is free now may be the
// one that station has read and is about to store, so no number is taken without the lock: no
// document, the counter as it was, the stock untouched. The sales are kept for the register's
// next cycle, not named; once the counter is free they are posted under the counter's number.
TEST(SalesDocument, CounterLockedForTheWholeWaitWritesNoDocument) {
  PostingWorld w;
  PostingOptions o;
  o.headers = {124, 125};
  w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}}, o);
  w.open();
  // The counter is a record of the table slow. It is opened a second time under another alias so
  // that its record lock stands against the program's own, as another station's would.
  auto other = tables::open_table(w.env, PostingWorld::path("slow"), "other", false);
  // The lock only blocks numbering if it sits on the SD counter, so the test first makes sure that
  // record 2 is that one.
  ASSERT_TRUE(other && other->go_to(2) && other->get_string("RD") == "SD ");
  ASSERT_TRUE(other->lock_record());
  const double start = w.clock.monotonic();
  const std::string line = sale("111", "100", "1000");
  w.post({line});
  EXPECT_GE(w.clock.monotonic() - start, 30);  // the whole wait, on the fake clock
  EXPECT_TRUE(documents(w, "126").empty());
  // These two are the prepared headers; a third would mean that a header was appended before the
  // lock was obtained.
  EXPECT_EQ(w.records("dowod").size(), 2u);
  EXPECT_TRUE(w.records("dow").empty());
  EXPECT_EQ(w.counter(), 123);
  EXPECT_EQ(w.records("as")[0]["ILOSC"].num, 10_dec);
  EXPECT_FALSE(w.fs().exists("5471erro.txt")) << w.file("5471erro.txt");
  EXPECT_EQ(w.activity().back(), cp852(" kasa 01: odłożono sprzedaż - licznik SD zajęty"));
  const std::vector<KeptSales> kept = waiting_sales(w.fs(), "01");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].lines, std::vector<std::string>{line});

  // Once the lock is released, the kept sale takes the same path as a fresh one: 124 and 125 are
  // still taken, so it becomes 126 and the stock falls from 10 to 9.
  other->unlock();
  post_waiting_sales(w.ctx, w.link.log);
  EXPECT_EQ(documents(w, "126").size(), 1u);
  EXPECT_EQ(w.counter(), 126);
  EXPECT_EQ(w.records("as")[0]["ILOSC"].num, 9_dec);
  EXPECT_TRUE(waiting_sales(w.fs()).empty());
  EXPECT_FALSE(w.fs().exists("5471erro.txt"));
}

// Works one document through by hand: article A sells 2 pieces for 5.00 and article B sells 1
// piece for 4.10, so KWOTA is 9.10.
TEST(SalesDocument, TwoRowExample) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111", .cena0 = 1.2345_dec, .ilosc = 10, .pkwiu = "P1"},
          {.indeks = "B", .kod13 = "222", .cena0 = 3.3333_dec, .ilosc = 10}});
  w.open();
  ASSERT_TRUE(w.post({sale("111", "500", "2000"), sale("222", "410", "1000")}));
  auto headers = documents(w, "124");
  ASSERT_EQ(headers.size(), 1u);
  auto& h = headers[0];
  // Cost at CENA0: 2 x 1.2345 + 1 x 3.3333 = 5.8023, rounded to 5.80.
  EXPECT_EQ(h["WARTOSC0"].num, 5.80_dec);
  // The tax is rounded to two places only after summing: 0.9350 + 0.7667 = 1.7017 gives 1.70.
  // Rounding each line first would give 0.94 + 0.77 = 1.71 and break this check.
  EXPECT_EQ(h["VAT"].num, 1.70_dec);
  // Net and tax must add up to the gross amount: 7.40 + 1.70 = 9.10.
  EXPECT_EQ(h["NETTO"].num, 7.40_dec);
  EXPECT_EQ(h["KWOTA"].num, 9.10_dec);
  // The fields are joined with their stored blanks, so the padding counts in the comparison.
  EXPECT_EQ(h["R_P"].str + h["S_Z"].str + h["KTO"].str + h["SPZ"].str + h["OPERATOR"].str, "RSOG ");
  EXPECT_EQ(h["MAG"].str, "1");
  EXPECT_EQ(h["DATA"].julian, w.run.M_DATA);
  EXPECT_EQ(rtrim_copy(h["NODB"].str), "Stoisko 1 Port: 1");
  EXPECT_EQ(h["R_DATA"].julian, w.clock.today());
  EXPECT_EQ(h["R_CZAS"].str, "10:00:00");
  EXPECT_EQ(w.activity(),
            std::vector<std::string>{" odebrano SD 124  na kwote  9.10 " + cp852("ZŁ")});
  EXPECT_EQ(w.counter(), 124);

  auto lines = w.records("dow");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["LP"].str, "  1");
  EXPECT_EQ(lines[1]["LP"].str, "  2");
  EXPECT_EQ(lines[0]["NRD"].str, "     124");
  EXPECT_EQ(lines[0]["INDEKS"].str, "A       ");
  EXPECT_EQ(lines[0]["PODATEK"].num, 0.9350_dec);
  EXPECT_EQ(lines[1]["PODATEK"].num, 0.7667_dec);
  // The sales line carries the value of the whole quantity, so the unit price is derived: 5.00 / 2
  // = 2.50.
  EXPECT_EQ(lines[0]["CENA"].num, 2.5_dec);
  EXPECT_EQ(lines[0]["PKWIU"].str, "P1        ");
  EXPECT_EQ(lines[0]["R_P"].str + lines[0]["S_Z"].str + lines[0]["RD"].str + lines[0]["KTO"].str,
            "RSSD O");

  auto stock = w.records("as");
  // The quantity sold leaves ILOSC (10 - 2 = 8) and is added to both B_R_I and B_R_I_SD.
  EXPECT_EQ(stock[0]["ILOSC"].num, 8_dec);
  EXPECT_EQ(stock[0]["B_R_I"].num, 2_dec);
  EXPECT_EQ(stock[0]["B_R_I_SD"].num, 2_dec);
  EXPECT_EQ(stock[1]["ILOSC"].num, 9_dec);
  // The text after << is evaluated only when the check fails, so errors[0] is not read from an
  // empty list.
  EXPECT_TRUE(w.errors.empty()) << w.errors[0];
}

struct PzCase {
  const char* name;
  int64_t data_pz_offset;  // days from the document date; 0 = empty DATA_PZ
  platform::Decimal ilosc_pz, ilosc_sd;
  bool expect_pz_set;  // DATA_PZ becomes the document date
  platform::Decimal expect_sd;
  bool expect_data_sd;
};

TEST(SalesDocument, OptionalStockFields) {
  // Each case sells 2 pieces. Normally ILOSC_SD grows by them, 7 + 2 = 9; with neither receipt
  // date nor receipt quantity it starts again at 2 and DATA_PZ is filled in. 100000000 + 2 exceeds
  // 99999999, so the counter becomes 0. A receipt dated after the document leaves ILOSC_SD and
  // DATA_SD alone.
  const PzCase cases[] = {
      {"empty DATA_PZ, no receipt", 0, 0, 7, true, 2, true},
      {"empty DATA_PZ, receipt quantity", 0, 3, 7, false, 9, true},
      {"DATA_PZ earlier", -5, 3, 7, false, 9, true},
      {"DATA_PZ on the document date", 1000, 3, 7, false, 9, true},
      {"counter over 99999999 restarts", -5, 3, 100000000, false, 0, true},
      {"DATA_PZ later: untouched", 5, 3, 7, false, 7, false},
  };
  for (const PzCase& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    const int64_t doc_date = w.clock.today();
    // Two offsets are markers, not day counts: 0 leaves DATA_PZ empty and 1000 means the document
    // date itself. Others are added to the date, so -5 is five days earlier.
    const int64_t pz = c.data_pz_offset == 0      ? 0
                       : c.data_pz_offset == 1000 ? doc_date
                                                  : doc_date + c.data_pz_offset;
    w.make({{.indeks = "A",
             .kod13 = "111",
             .ilosc = 10,
             .ilosc_pz = c.ilosc_pz,
             .data_pz = pz,
             .ilosc_sd = c.ilosc_sd}});
    w.open();
    ASSERT_TRUE(w.post({sale("111", "100", "2000")}));
    auto a = w.records("as")[0];
    // These three change alike in every case; DATA_PZ decides only about the optional fields
    // below.
    EXPECT_EQ(a["ILOSC"].num, 8_dec);
    EXPECT_EQ(a["B_R_I"].num, 2_dec);
    EXPECT_EQ(a["B_R_I_SD"].num, 2_dec);
    EXPECT_EQ(a["DATA_PZ"].julian, c.expect_pz_set ? doc_date : pz);
    EXPECT_EQ(a["ILOSC_SD"].num, c.expect_sd);
    EXPECT_EQ(a["DATA_SD"].julian, c.expect_data_sd ? doc_date : 0);
  }
}

// With no KOD13 field the sold code is matched against INDEKS, so the sale names "IDX1" directly.
// The stock must still fall, 5 - 1 = 4, with no runtime error from the absent fields.
TEST(SalesDocument, TablesWithoutOptionalFields) {
  PostingWorld w;
  PostingOptions o;
  o.pz_fields = false;
  o.pkwiu = false;
  o.posting_time = false;
  o.kod13 = false;
  w.make({{.indeks = "IDX1", .ilosc = 5}}, o);
  w.open();
  ASSERT_TRUE(w.post({sale("IDX1", "300", "1000")}));
  EXPECT_EQ(documents(w, "124").size(), 1u);
  ASSERT_EQ(w.records("dow").size(), 1u);
  EXPECT_EQ(w.records("as")[0]["ILOSC"].num, 4_dec);
  EXPECT_TRUE(w.errors.empty()) << w.errors[0];
}

// The result does not say whether a document was written: a run with nothing to post still returns
// true, and false comes only when the SD kind is absent.
TEST(SalesDocument, RunsThatWriteNoDocument) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool sd_kind;
    bool result;
    std::vector<std::string> activity;
    bool error_log;
    bool log_refused = false;  // the error log cannot be opened for writing
  };
  const std::string problem = cp852(" problem z wgraniem odebranej sprzedaży");
  // Two unknown articles give two activity lines, one per sale. "XXno;fields" has too few
  // semicolons to count as a sale, so that run ends like an empty file and nothing goes to the
  // error log.
  const Case cases[] = {
      {"empty sales file", {}, true, true, {cp852(" brak sprzedaży")}, false},
      {"only unknown articles",
       {sale("9", "1", "1"), sale("8", "1", "1")},
       true,
       true,
       {problem, problem},
       true},
      {"only malformed lines", {"XXno;fields"}, true, true, {cp852(" brak sprzedaży")}, false},
      // The register has handed the sales over: they are kept in the error log, not dropped.
      {"no SD kind: sales kept in the error log",
       {sale("A", "1", "1")},
       false,
       false,
       {cp852(" nie zapisano sprzedaży - sprzedaż w 5471ERRO.TXT")},
       true},
      // ... or in the side copy when the error log cannot take them, and the screen says so.
      {"no SD kind, the error log refused: sales kept in the side copy",
       {sale("A", "1", "1")},
       false,
       false,
       {cp852(" nie zapisano sprzedaży - sprzedaż w robrd\\5471NWG.TXT")},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the world, which works through a pointer to it, so that it is destroyed
    // after the world.
    FaultFileSystem faulty(platform::real_file_system());
    if (c.log_refused) faulty.fail_file(std::string(kErrorLogFile), FaultFileSystem::Point::kOpen);
    PostingWorld w(true, &faulty);
    PostingOptions o;
    o.sd_kind = c.sd_kind;
    w.make({{.indeks = "A", .kod13 = "111"}}, o);
    w.open();
    std::string seen_window;
    // Collects the screen row at each wait during the run, since the message is looked for only
    // after post has returned.
    w.keys.on_wait = [&](double) { seen_window += w.screen.text(17); };
    EXPECT_EQ(w.post(c.lines), c.result);
    EXPECT_TRUE(w.records("dowod").empty());
    EXPECT_TRUE(w.records("dow").empty());
    // 123 is the untouched starting value; -1 is what counter() gives when there is no SD record
    // to read.
    EXPECT_EQ(w.counter(), c.sd_kind ? 123 : -1);
    EXPECT_EQ(w.activity(), c.activity);
    EXPECT_EQ(w.fs().exists(std::string(kErrorLogFile)), c.error_log);
    // Compares two truth values, so the message must appear when the kind is absent and must not
    // appear otherwise.
    EXPECT_EQ(seen_window.find("Brak w parametrach dowodu SD") != std::string::npos, !c.sd_kind);
    if (!c.sd_kind) {
      const std::string kept = w.file(std::string(c.log_refused ? kSideCopy : kErrorLogFile));
      // The sale is kept byte for byte and ended by CR LF, in whichever of the two files took it.
      EXPECT_NE(kept.find(c.lines[0] + "\r\n"), std::string::npos) << kept;
    }
  }
}

}  // namespace
}  // namespace rd::test
