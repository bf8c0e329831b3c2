// Every sale handed over is posted once or named: the forms of the sales file's line ends, values
// too wide for the tables, failed writes of the document tables answered with "Default", an
// index full of garbage, a journal or error log that cannot be written. Each case checks the
// promise (promise_check.h) besides what it is about.
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/exchange_files.h"
#include "platform/cp852.h"
#include "posting/posting_recovery.h"
#include "posting/side_copy.h"
#include "posting_world.h"
#include "promise_check.h"
#include "support/fault_fs.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

const std::string line_a = sale("111", "500", "2000");
const std::string line_b = sale("222", "410", "1000");
const std::vector<HandedSale> handed = {{line_a, "A"}, {line_b, "B"}};

std::vector<Article> two_articles() {
  return {{.indeks = "A", .kod13 = "111", .ilosc = 10},
          {.indeks = "B", .kod13 = "222", .ilosc = 10}};
}

bool has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

// Posts `bytes` as the sales file just read.
bool post_bytes(PostingWorld& w, const std::string& bytes) {
  w.fs().write_file(std::string(kSalesFile), bytes);
  return ZROB_SD_WIRA(w.run, "data_out.txt", true);
}

TEST(SalesPromise, EveryByteOfTheSalesFileIsPostedOrNamed) {
  const std::string long_line = "S;111;" + std::string(800, 'X') + ";500;2000;0;";
  const struct {
    const char* name;
    std::string bytes;
    size_t lines_posted;
    std::string named;  // the one line named in the error log, if any
    bool no_sales;      // " brak sprzedaży" shown
  } cases[] = {
      {"CR LF", line_a + "\r\n" + line_b + "\r\n", 2, "", false},
      {"LF alone", line_a + "\n" + line_b + "\n", 2, "", false},
      {"last line without its end", line_a + "\r\n" + line_b, 2, "", false},
      {"a lone LF between two sales", line_a + "\n" + line_b + "\r\n", 2, "", false},
      {"a line over the limit", line_a + "\r\n" + long_line + "\r\n" + line_b + "\r\n", 2,
       long_line.substr(0, 120), false},
      {"only a line over the limit", long_line + "\r\n", 0, long_line.substr(0, 120), false},
      {"no sales line at all", "", 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    w.make(two_articles());
    w.open();
    post_bytes(w, c.bytes);
    EXPECT_EQ(w.records("dow").size(), c.lines_posted);
    std::map<std::string, int> named = named_sales(w);
    EXPECT_EQ(named.size(), c.named.empty() ? 0u : 1u);
    if (!c.named.empty()) {
      EXPECT_EQ(named[c.named], 1);
      EXPECT_NE(w.file(std::string(kErrorLogFile)).find(cp852("Wiersz sprzedaży za długi")),
                std::string::npos);
    }
    EXPECT_EQ(has(w.activity(), cp852(" brak sprzedaży")), c.no_sales);
    if (c.lines_posted == 2) {
      EXPECT_EQ(joined(promise_faults(w, handed)), "");
    }
    EXPECT_TRUE(w.errors.empty()) << joined(w.errors);
  }
}

TEST(SalesPromise, ValuesTooWideForTheTablesAreRefusedWithoutAnAlert) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    size_t lines_posted;
    std::vector<std::string> refused;
  } cases[] = {
      {"value beyond NETTO",
       {sale("111", "9999999999999", "1000"), line_b},
       1,
       {sale("111", "9999999999999", "1000")}},
      {"quantity beyond the stock and WARTOSC0",
       {line_a, sale("222", "410", "9999999999999")},
       1,
       {sale("222", "410", "9999999999999")}},
      {"running KWOTA beyond its field",
       {sale("111", "99999999999", "1000"), sale("222", "99999999999", "1000")},
       1,
       {sale("222", "99999999999", "1000")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    w.make(two_articles());
    w.open();
    w.post(c.lines);
    EXPECT_TRUE(w.errors.empty()) << joined(w.errors);  // no "Data width error" alert
    EXPECT_EQ(w.records("dow").size(), c.lines_posted);
    std::map<std::string, int> named = named_sales(w);
    for (const std::string& line : c.refused) EXPECT_EQ(named[line], 1) << line;
    std::vector<HandedSale> sales = {{c.lines[0], "A"}, {c.lines[1], "B"}};
    EXPECT_EQ(joined(promise_faults(w, sales)), "");
    for (auto& h : w.records("dowod")) {
      EXPECT_EQ(h["KWOTA"].str.find('*'), std::string::npos);
    }
  }
}

// Each write of the run into the document tables or their indexes fails once and the operator
// answers "Default": the header's totals still count exactly the lines written, and every sale is
// in a line or named in the error log (the missing ones under a note naming the document).
TEST(SalesPromise, DefaultAfterAFailedDocumentWriteKeepsTotalsAndLinesTogether) {
  int checked = 0;
  for (int nth = 1;; ++nth) {
    FaultFileSystem faulty(platform::real_file_system());
    PostingWorld w(true, &faulty);
    w.make(two_articles());
    w.open();
    w.write_sales({line_a, line_b});
    faulty.arm(nth, FaultFileSystem::Fault::Fail);
    ZROB_SD_WIRA(w.run, "data_out.txt", true);
    w.ctx.areas.close_all();
    if (faulty.writes() < nth) break;
    const std::string file = platform::normalize_file_name(faulty.log()[nth - 1].file);
    if (file.find("dow") == std::string::npos) continue;  // the document tables only
    ++checked;
    SCOPED_TRACE("write " + std::to_string(nth) + " (" + file + ")");
    EXPECT_EQ(joined(promise_faults(w, handed)), "");
    const std::string log = w.file(std::string(kErrorLogFile));
    if (w.records("dow").size() == 1) {
      EXPECT_NE(log.find("Brak w dowodzie SD 124"), std::string::npos) << log;
    }
  }
  EXPECT_GT(checked, 5);
}

TEST(SalesPromise, GarbageInTheHeaderIndexLeavesNoPhantomDocument) {
  PostingWorld w;
  w.make(two_articles());
  {
    // The root page of dowod1.ntx overwritten with garbage.
    auto index = w.fs().open(std::string(kPeriod) + "\\dowod1.ntx", platform::OpenMode::ReadWrite,
                             platform::Share::None);
    ASSERT_TRUE(index);
    std::string garbage(1024, '\xA7');
    ASSERT_TRUE(index->write_at(1024, garbage.data(), garbage.size()));
  }
  w.open();
  w.post({line_a, line_b});
  EXPECT_FALSE(w.errors.empty());  // the operator saw the failure and answered "Default"
  EXPECT_EQ(joined(promise_faults(w, handed)), "");
  for (auto& h : w.records("dowod")) EXPECT_TRUE(false) << "a header stands: " << h["NRD"].str;
}

TEST(SalesPromise, NoJournalNoTableWriteAndTheFileSetAside) {
  FaultFileSystem faulty(platform::real_file_system());
  PostingWorld w(true, &faulty);
  w.make(two_articles());
  w.open();
  const std::string before = w.file(PostingWorld::path("dowod") + ".dbf");
  w.write_sales({line_a, line_b});
  faulty.arm(1, FaultFileSystem::Fault::Full);  // the journal's first write on: a full disk
  EXPECT_FALSE(ZROB_SD_WIRA(w.run, "data_out.txt", true));
  w.ctx.areas.close_all();
  EXPECT_EQ(w.file(PostingWorld::path("dowod") + ".dbf"), before);
  EXPECT_TRUE(w.records("dow").empty());
  for (auto& a : w.records("as")) EXPECT_EQ(a["ILOSC"].num, 10_dec);
  EXPECT_EQ(w.file(std::string(kSideCopy)), line_a + "\r\n" + line_b + "\r\n");
  EXPECT_TRUE(has(w.activity(), "5471NWG.TXT")) << joined(w.activity());
  EXPECT_EQ(joined(promise_faults(w, handed)), "");

  // The next start, with room again, moves them into the error log.
  faulty.arm(0, FaultFileSystem::Fault::None);
  finish_interrupted_posting(w.ctx, w.link.log);
  EXPECT_FALSE(w.fs().exists(std::string(kSideCopy)));
  std::map<std::string, int> named = named_sales(w);
  EXPECT_EQ(named[line_a], 1);
  EXPECT_EQ(named[line_b], 1);
}

TEST(SalesPromise, ASaleTheErrorLogCannotTakeIsKeptInTheSideCopy) {
  PostingWorld w;
  w.make(two_articles());
  w.open();
  const std::string log = platform::normalize_file_name(std::string(kErrorLogFile));
  std::filesystem::create_directory(log);  // the log cannot be opened
  const std::string unknown = sale("999", "100", "1000");
  w.post({line_a, unknown});
  EXPECT_EQ(w.records("dow").size(), 1u);
  EXPECT_EQ(w.file(std::string(kSideCopy)), unknown + "\r\n");
  std::filesystem::remove(log);
  finish_interrupted_posting(w.ctx, w.link.log);
  EXPECT_EQ(named_sales(w)[unknown], 1);
  EXPECT_FALSE(w.fs().exists(std::string(kSideCopy)));
  EXPECT_EQ(joined(promise_faults(w, {{line_a, "A"}, {unknown, "Z"}})), "");
}

}  // namespace
}  // namespace rd::test
