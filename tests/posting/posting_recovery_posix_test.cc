// A posting run killed at each of its writes in turn (a forked child on the fault-injecting file
// system), then the start-up check: every sale is either in a complete document line or named in
// the error log as not posted (never both, never neither), a line whose stock change is not made
// is named, the operator is told in the activity log, and the report is made once. Also the
// sales file that the register handed over but no posting started on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "posting/posting_journal.h"
#include "posting/posting_recovery.h"
#include "posting_world.h"
#include "support/fault_fs.h"

namespace rd::test {
namespace {

using Fault = FaultFileSystem::Fault;

const std::string kLineA = sale("111", "500", "2000");  // 2 of A
const std::string kLineB = sale("222", "410", "1000");  // 1 of B
const std::string kLineX = sale("999", "300", "1000");  // no such article: named while reading
const std::string kLineU = "S;111;NAZWA;700;1000";      // no fourth ";": named as unreadable

// A world whose context writes through the fault-injecting file system.
struct FaultWorld {
  FaultFileSystem faults{platform::real_file_system()};
  PostingWorld w{true, &faults};
  // A new database, or a copy of the one in `model`.
  explicit FaultWorld(const std::filesystem::path* model = nullptr) {
    if (model) {
      std::filesystem::copy(*model, w.dir.path(),
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
      return;
    }
    // Header totals of two decimals, as the wholesale program keeps them: the VAT of line A
    // (0.9350) is stored as 0.94 before line B adds its 0.7667, so a recount must round after
    // each line as the posting does to give the same 1.71.
    PostingOptions options;
    options.total_decimals = 2;
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10},
            {.indeks = "B", .kod13 = "222", .ilosc = 10}},
           options);
  }
  // The posting of both lines, killed at write `nth` (0: not killed) in a child. True when the
  // child was killed.
  bool post_killed_at(int nth) {
    note_sales_file_before_readout(w.ctx.fs, w.ctx.NR_KASY);  // as the cycle's readout does first
    w.write_sales({kLineA, kLineB, kLineX, kLineU});
    pid_t pid = fork();
    if (pid == 0) {
      if (!INIT_DBF(w.ctx)) _exit(2);
      w.ctx.NR_KASY = "01";
      w.ctx.OPIS = "Stoisko 1";
      w.ctx.PS_MAG = "    ";
      w.run.M_DATA = w.clock.today();
      faults.arm(nth, nth > 0 ? Fault::Kill : Fault::None);
      ZROB_SD_WIRA(w.run, "data_out.txt", true);
      std::string count = std::to_string(faults.writes());
      platform::real_file_system().write_file("writes.txt", count);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == FaultFileSystem::kKilledExitCode) << code;
    return code == FaultFileSystem::kKilledExitCode;
  }
  // The start-up check in a fresh context, as the next start runs it.
  std::vector<std::string> next_start() {
    test::FakeClock clock;
    test::ScriptedKeys keys{clock};
    platform::Keyboard keyboard{keys, clock};
    platform::Screen screen;
    tables::TableEnv env{platform::real_file_system(), clock, [](const platform::RuntimeError&) {
                           return platform::ErrorAction::Default;
                         }};
    Context ctx{Services{platform::real_file_system(), clock, keyboard, screen, w.processes}, env};
    ActivityLog log{ctx};
    report_interrupted_posting(ctx, log);
    std::vector<std::string> activity;
    for (int i = 1; i <= std::min(log.LINIA, 15); ++i) activity.push_back(log.TEKST[i].substr(8));
    return activity;
  }
  std::string error_log() { return w.file(std::string(kErrorLogFile)); }
  // Records of a period table missing from one of its indexes, or seen in it twice (read in
  // each index order).
  int keys_missing(const std::string& table, std::initializer_list<const char*> indexes) {
    auto t = tables::open_table(w.env, PostingWorld::path(table), "check", false);
    if (!t) return -1;
    int visible = 0;
    for (t->go_top(); !t->eof(); t->skip()) ++visible;
    for (const char* index : indexes) t->open_index(PostingWorld::path(index));
    int missing = 0;
    for (int order = 1; order <= t->index_count(); ++order) {
      t->set_order(order);
      int seen = 0;
      for (t->go_top(); !t->eof(); t->skip()) ++seen;
      missing += std::abs(visible - seen);  // a key seen twice counts as well
    }
    return missing;
  }
};

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PostingRecovery, KilledAtEveryWriteLosesNoSaleAndBooksNoneTwice) {
  int writes = 0;
  FaultWorld model;
  PostingWorld::Record whole;  // the header of the document posted without a stop
  {
    FaultWorld dry(&model.w.dir.path());
    ASSERT_FALSE(dry.post_killed_at(0));
    writes = std::atoi(dry.w.file("writes.txt").c_str());
    ASSERT_EQ(dry.w.records("dow").size(), 2u);
    whole = dry.w.records("dowod").at(0);
    EXPECT_EQ(whole["VAT"].num.fixed(2), "1.71");
    EXPECT_TRUE(dry.next_start().empty()) << "a finished posting is reported";
  }
  ASSERT_GT(writes, 20);
  int reports = 0, keys_left_out = 0;
  for (int nth = 1; nth <= writes; ++nth) {
    SCOPED_TRACE("killed at write " + std::to_string(nth) + " of " + std::to_string(writes));
    FaultWorld f(&model.w.dir.path());
    ASSERT_TRUE(f.post_killed_at(nth));
    if (f.keys_missing("dow", {"dow1", "dow2", "dow3"}) +
            f.keys_missing("dowod", {"dowod1", "dowod2"}) >
        0) {
      ++keys_left_out;
    }
    const std::string log_before = f.error_log();
    const std::vector<std::string> activity = f.next_start();
    const std::string log = f.error_log();
    ASSERT_EQ(log.substr(0, log_before.size()), log_before) << "the error log is only extended";
    const std::string report = log.substr(log_before.size());

    auto lines = f.w.records("dow");
    auto stock = f.w.records("as");
    const struct {
      const std::string& sales_line;
      const char* indeks;
      int quantity;
      size_t stock_row;
    } sales[] = {{kLineA, "A       ", 2, 0}, {kLineB, "B       ", 1, 1}};
    for (const auto& s : sales) {
      SCOPED_TRACE(s.sales_line);
      int booked = 0;
      for (auto& l : lines) {
        if (l["INDEKS"].str == s.indeks && l["ILOSC"].num == s.quantity) ++booked;
      }
      const int named = count_of(report, "Nie odebrano 10:00 15.05\r\n" + s.sales_line + "\r\n");
      EXPECT_EQ(booked + named, 1) << "booked " << booked << ", named " << named << "\n" << report;
      const bool stock_taken = stock[s.stock_row]["ILOSC"].num == 10 - s.quantity;
      if (booked == 1 && !stock_taken) {
        EXPECT_NE(report.find("MAG 1 INDEKS " + std::string(s.indeks) + " ILOSC " +
                              (s.quantity == 2 ? "2.000" : "1.000")),
                  std::string::npos)
            << "a line without its stock change is not named\n"
            << report;
      }
      if (booked == 0) {
        EXPECT_FALSE(stock_taken) << "stock taken for a sale in no document";
      }
    }
    // The sale refused while reading and the line that cannot be read are each named by the run
    // or by the start, once: a stop between a record and the journal entry confirming it does
    // not name it again.
    EXPECT_EQ(count_of(log, "\r\n" + kLineX + "\r\n"), 1) << log;
    EXPECT_EQ(count_of(log, "\r\n" + kLineU + "\r\n"), 1) << log;
    if (!lines.empty()) {
      EXPECT_EQ(f.w.records("dowod").size(), 1u) << "lines without a header";
    }
    // A document finished with both lines holds what the one posted without a stop holds.
    if (lines.size() == 2 && f.w.records("dowod").size() == 1) {
      auto header = f.w.records("dowod")[0];
      for (const char* total : {"WARTOSC0", "VAT", "NETTO", "KWOTA"}) {
        EXPECT_EQ(header[total].num, whole[total].num) << total;
      }
    }
    // The operator is told, once.
    if (!report.empty()) {
      ++reports;
      ASSERT_EQ(activity.size(), 1u) << report;
      EXPECT_NE(activity[0].find("5471ERRO.TXT"), std::string::npos) << activity[0];
    }
    // The keys of a record appended just before the stop are in every index after the start.
    EXPECT_EQ(f.keys_missing("dow", {"dow1", "dow2", "dow3"}), 0);
    EXPECT_EQ(f.keys_missing("dowod", {"dowod1", "dowod2"}), 0);
    EXPECT_TRUE(f.next_start().empty());
    EXPECT_EQ(f.error_log(), log) << "reported twice";
  }
  EXPECT_GT(reports, writes / 2);
  // Kills between a record's write and its index update did happen (and were mended).
  EXPECT_GT(keys_left_out, 0);
  std::printf("%d writes, %d kills reported, %d left keys out of an index\n", writes, reports,
              keys_left_out);
}

// A run that could name its refused lines nowhere (the error log and the side copy unwritable)
// leaves its journal unfinished; the next start names them, the unreadable line too, once.
TEST(PostingRecovery, LinesTheRunCouldNotNameAreNamedByTheStart) {
  FaultWorld f;
  f.faults.fail_file("5471ERRO.TXT");
  std::filesystem::create_directory("robrd/5471NWG.TXT");  // no side copy can be written
  ASSERT_FALSE(f.post_killed_at(0));
  std::filesystem::remove("robrd/5471NWG.TXT");
  EXPECT_EQ(f.error_log(), "");
  ASSERT_EQ(f.w.records("dow").size(), 2u);
  f.next_start();
  const std::string log = f.error_log();
  EXPECT_EQ(count_of(log, "\r\n" + kLineX + "\r\n"), 1) << log;
  EXPECT_EQ(count_of(log, "\r\n" + kLineU + "\r\n"), 1) << log;
  EXPECT_EQ(count_of(log, "Nie odebrano"), 2) << log;
}

TEST(PostingRecovery, JournalNamesTheDocumentAndItsMissingLine) {
  // A finished journal as the posting writes it.
  FaultWorld g;
  g.post_killed_at(0);
  const std::string journal = g.w.file("5471sd.jrn");
  auto j = parse_posting_journal(journal);
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->finished);
  EXPECT_EQ(j->number, "     124");
  ASSERT_EQ(j->rows.size(), 2u);
  EXPECT_EQ(j->rows[1].sales_line, kLineB);
  EXPECT_GT(j->rows[1].line_record, 0);

  // The same posting as if killed just after its first line was written: the journal cut after
  // LINIA+ of row 1 and the second line gone. The report names the document, the missing second
  // line and the unconfirmed stock change of the first.
  const size_t cut = journal.find("SUMY\t1\r\n");
  ASSERT_NE(cut, std::string::npos);
  g.w.fs().write_file("5471sd.jrn", journal.substr(0, cut));
  {
    auto dow = tables::open_table(g.w.env, PostingWorld::path("dow"), "dow", true);
    ASSERT_TRUE(dow && dow->go_to(2));
    dow->delete_record();  // as if it had never been written
  }
  const std::string before = g.error_log();
  std::vector<std::string> activity = g.next_start();
  const std::string report = g.error_log().substr(before.size());
  EXPECT_NE(report.find(cp852("Dowód SD 124 niekompletny (przerwany zapis)")), std::string::npos)
      << report;
  EXPECT_NE(report.find("kasa 01: zapisano 1 z 2 pozycji, brak 1, do sprawdzenia 1"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Nie odebrano 10:00 15.05\r\n" + kLineB + "\r\n"), std::string::npos);
  EXPECT_EQ(report.find("Nie odebrano 10:00 15.05\r\n" + kLineA), std::string::npos);
  EXPECT_NE(report.find(cp852("Nie potwierdzono zdjęcia ze stanu SD 124")), std::string::npos);
  EXPECT_NE(report.find("MAG 1 INDEKS A        ILOSC 2.000"), std::string::npos);
  ASSERT_EQ(activity.size(), 1u);
  EXPECT_EQ(activity[0], cp852(" dowód SD 124 niekompletny - sprawdź 5471ERRO.TXT"));
  EXPECT_TRUE(g.w.fs().exists("5471sd.zgl"));
}

TEST(PostingRecovery, SalesFileHandedOverButNotPostedIsReportedOnce) {
  const struct {
    const char* name;
    bool journal_before_readout;  // the settled journal the readout starts, naming the old file
    bool journal_of_this_file;    // a finished journal names the sales file
    bool reported;
    bool stopped_while_naming = false;  // its lines being named (a cut readout, an earlier
                                        // start), stopped after the first one's record
  } cases[] = {
      {"no posting started on it", true, false, true},
      {"posted", false, true, false},
      {"left before the journal existed", false, false, false},
      {"stopped while its lines were named", true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultWorld f;
    if (c.journal_before_readout) note_sales_file_before_readout(f.w.ctx.fs, f.w.ctx.NR_KASY);
    f.w.write_sales({kLineA, kLineB});  // the driver's readout
    const SalesFileStamp stamp = stamp_of(f.w.fs(), kSalesFile);
    if (c.journal_of_this_file) write_settled_journal(f.w.fs(), "01", stamp);
    if (c.stopped_while_naming) {
      ASSERT_TRUE(write_naming_journal(f.w.fs(), "01", stamp, kLineA + "\r\n" + kLineB + "\r\n"));
      auto log = f.w.fs().open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
      const std::string record = error_log_record(kLineA, 36000, f.w.clock.today());
      ASSERT_TRUE(log && log->append(record.data(), record.size()));
    }
    const std::vector<std::string> activity = f.next_start();
    const std::string log = f.error_log();
    EXPECT_EQ(count_of(log, "Nie odebrano 10:00 15.05\r\n" + kLineA + "\r\n"), c.reported ? 1 : 0);
    EXPECT_EQ(count_of(log, "Nie odebrano 10:00 15.05\r\n" + kLineB + "\r\n"), c.reported ? 1 : 0);
    EXPECT_EQ(activity.size(), c.reported ? 1u : 0u);
    EXPECT_EQ(f.w.file(std::string(kSalesFile)), kLineA + "\r\n" + kLineB + "\r\n");
    f.next_start();
    EXPECT_EQ(f.error_log(), log) << "reported twice";
  }
}

}  // namespace
}  // namespace rd::test
