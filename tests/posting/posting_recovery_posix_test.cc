// A posting run killed at each of its writes in turn (a forked child on the fault-injecting file
// system), then the next start: it finishes the run, so that every sale of a known article is in
// exactly one line of a complete document (its totals those of an uninterrupted run, its stock
// taken once) and none is named; the sale of an unknown article is named once. A start killed at
// each of its own writes is finished by the start after it. What was handed over is decided by
// the journal, never by the sales file's times; what the start cannot post is named.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <sstream>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/readout_archive.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/posting_journal.h"
#include "posting/posting_recovery.h"
#include "posting_world.h"
#include "support/fault_fs.h"
#include "support/file_times.h"
#include "support/killed_child.h"

namespace rd::test {
namespace {

using Fault = FaultFileSystem::Fault;

const std::string kLineA = sale("111", "500", "2000");  // 2 of A
const std::string kLineB = sale("222", "410", "1000");  // 1 of B
const std::string kLineX = sale("999", "300", "1000");  // no such article: named while reading
const std::string kLineU = "S;111;NAZWA;700;1000";      // no fourth ";": named as unreadable

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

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
    // (0.9350) is stored as 0.94 before line B adds its 0.7667, so a finished document must
    // round after each line as the posting does to give the same 1.71.
    PostingOptions options;
    options.total_decimals = 2;
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10},
            {.indeks = "B", .kod13 = "222", .ilosc = 10}},
           options);
  }
  // The readout as the cycle makes it: its journal, its archive note, the driver's file, kept in
  // the archive.
  void first_readout(const std::vector<std::string>& lines = {kLineA, kLineB, kLineX, kLineU}) {
    note_sales_file_before_readout(w.ctx.fs, "01");
    note_readout_start(w.fs(), "01");
    w.write_sales(lines);
    archive_sales_file(w.fs(), w.clock, w.link.log, "01");
  }
  // In the child: the database open for register 01, the run dated today.
  void open_register() {
    if (!INIT_DBF(w.ctx)) _exit(2);
    w.ctx.NR_KASY = "01";
    w.ctx.OPIS = "Stoisko 1";
    w.ctx.PS_MAG = "    ";
    w.run.M_DATA = w.clock.today();
  }
  // first_readout, then the posting of its file, killed at write `nth` (0: not killed) in a
  // child (`fault` there: a kill or a power cut). True when the child was killed.
  bool post_killed_at(int nth, Fault fault = Fault::Kill,
                      const std::vector<std::string>& lines = {kLineA, kLineB, kLineX, kLineU}) {
    first_readout(lines);
    return killed_in_child([&] {
      open_register();
      faults.arm(nth, nth > 0 ? fault : Fault::None);
      ZROB_SD_WIRA(w.run, "data_out.txt", true);
      platform::real_file_system().write_file("writes.txt", std::to_string(faults.writes()));
      platform::real_file_system().write_file("in_place.txt", in_place_writes());
    });
  }
  // The numbers of the writes (1 = the first) that rewrote bytes in place, a line each.
  std::string in_place_writes() {
    std::string out;
    for (size_t i = 0; i < faults.log().size(); ++i) {
      const FaultFileSystem::Write& write = faults.log()[i];
      if (static_cast<int64_t>(write.offset + write.length) <= write.size_before) {
        out += std::to_string(i + 1) + "\n";
      }
    }
    return out;
  }
  // post_killed_at's readout and posting, then the next readout (`second`) and its posting, the
  // program's writes cut at write `nth` of the two (0: not cut). The driver's files are written
  // as the driver writes them, outside the program. True when the child was cut.
  bool post_twice_cut_at(int nth, Fault fault, const std::vector<std::string>& second) {
    first_readout();
    return killed_in_child([&] {
      open_register();
      faults.arm(nth, nth > 0 ? fault : Fault::None);
      ZROB_SD_WIRA(w.run, "data_out.txt", true);
      platform::real_file_system().write_file("writes1.txt", std::to_string(faults.writes()));
      note_sales_file_before_readout(w.ctx.fs, "01");
      note_readout_start(w.ctx.fs, "01");
      w.write_sales(second);
      archive_sales_file(w.ctx.fs, w.clock, w.link.log, "01");
      PostingRun next(w.ctx, w.link.log, w.clock.today());
      ZROB_SD_WIRA(next, "data_out.txt", true);
      platform::real_file_system().write_file("writes.txt", std::to_string(faults.writes()));
      platform::real_file_system().write_file("in_place.txt", in_place_writes());
    });
  }
  // The next start in a fresh context whose file system is killed at write `nth` (0: not
  // killed); the activity-log lines (without their times) written into "activity.txt". True
  // when it was killed.
  bool start_killed_at(int nth, Fault fault = Fault::Kill) {
    return killed_in_child([&] {
      FaultFileSystem fs(platform::real_file_system());
      test::FakeClock clock;
      test::ScriptedKeys keys{clock};
      platform::Keyboard keyboard{keys, clock};
      platform::Screen screen;
      tables::TableEnv env{
          fs, clock, [](const platform::RuntimeError&) { return platform::ErrorAction::Default; }};
      Context ctx{Services{fs, clock, keyboard, screen, w.processes}, env};
      ActivityLog log{ctx};
      fs.arm(nth, nth > 0 ? fault : Fault::None);
      finish_interrupted_posting(ctx, log);
      std::string activity;
      for (int i = 1; i <= std::min(log.LINIA, 15); ++i) activity += log.TEKST[i].substr(8) + "\n";
      platform::real_file_system().write_file("activity.txt", activity);
      // The writes worth a kill: not those that make the private work table anew.
      std::string shared;
      for (size_t i = 0; i < fs.log().size(); ++i) {
        const std::string name = platform::upper_ascii(fs.log()[i].file);
        if (name.find("STRUKT") == std::string::npos && name.find("D01.") == std::string::npos) {
          shared += std::to_string(i + 1) + "\n";
        }
      }
      platform::real_file_system().write_file("start_writes.txt", shared);
    });
  }
  // The writes of the next start worth a kill, in order (from a start that is not killed).
  std::vector<int> start_writes() {
    std::vector<int> out;
    std::istringstream in(w.file("start_writes.txt"));
    for (int n; in >> n;) out.push_back(n);
    return out;
  }
  // The next start, not killed: its activity-log lines.
  std::vector<std::string> next_start() {
    EXPECT_FALSE(start_killed_at(0));
    std::vector<std::string> lines;
    const std::string text = w.file("activity.txt");
    for (size_t from = 0, at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
      lines.push_back(text.substr(from, at - from));
    }
    return lines;
  }
  int writes() { return std::atoi(w.file("writes.txt").c_str()); }
  std::string error_log() { return w.file(std::string(kErrorLogFile)); }
  // The kind of the journal's last whole entry, with its row number for an entry of a row
  // ("LINIA\t2").
  std::string journal_state() {
    const std::string text = w.file("5471sd.jrn");
    const size_t end = text.rfind("\r\n");
    if (end == std::string::npos) return "";
    const size_t start = end == 0 ? std::string::npos : text.rfind("\r\n", end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 2;
    const std::string entry = text.substr(from, end - from);
    const std::string kind = entry.substr(0, entry.find('\t'));
    static const std::set<std::string> of_a_row = {"LINIA", "LINIA+",  "LINIA-",
                                                   "SUMY",  "ZDJECIE", "STAN"};
    if (!of_a_row.count(kind)) return kind;
    const size_t second_tab = entry.find('\t', kind.size() + 1);
    return entry.substr(0, second_tab);
  }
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
  // The readouts in the archive.
  int archived() {
    int n = 0;
    const std::filesystem::path archive = w.dir.path() / "robrd" / "arch";
    if (!std::filesystem::exists(archive)) return 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(archive)) {
      if (e.path().extension() == ".txt" && e.path().parent_path() != archive) ++n;
    }
    return n;
  }
};

// What a posting without a stop leaves: its header, and the writes it makes.
struct Uninterrupted {
  PostingWorld::Record header;
  int writes = 0;
  // The writes that rewrote bytes in place. Torn, such a write damages what it rewrote (an index
  // page, a table header whose record count outran its records): damage that is reported and
  // mended by hand (the write-fault series shows it stays in the torn file), not a cut posting.
  std::set<int> in_place_writes;
};

std::set<int> numbers_in(const std::string& text) {
  std::set<int> out;
  std::istringstream in(text);
  for (int n; in >> n;) out.insert(n);
  return out;
}

// The sales of a finished posting: A and B each in exactly one line of one complete document
// (lines in order under one header whose totals are those of `whole`), the stock taken once, no
// sale of them named and nothing left for a person to check; X named once. Empty when sound.
std::string finished_faults(FaultWorld& f, const Uninterrupted& whole) {
  std::string faults;
  auto fail = [&](const std::string& what) { faults += what + "\n"; };
  const std::string log = f.error_log();
  auto lines = f.w.records("dow");
  auto headers = f.w.records("dowod");
  if (headers.size() != 1) return "headers: " + std::to_string(headers.size()) + "\n" + log;
  if (lines.size() != 2) return "lines: " + std::to_string(lines.size()) + "\n" + log;
  const std::string number = headers[0]["NRD"].str;
  const struct {
    const char* lp;
    const char* indeks;
    int quantity;
  } want[] = {{"  1", "A       ", 2}, {"  2", "B       ", 1}};
  for (size_t i = 0; i < 2; ++i) {
    if (lines[i]["LP"].str != want[i].lp || lines[i]["INDEKS"].str != want[i].indeks ||
        lines[i]["ILOSC"].num != want[i].quantity || lines[i]["NRD"].str != number) {
      fail("line " + std::to_string(i + 1) + ": LP " + lines[i]["LP"].str + " " +
           lines[i]["INDEKS"].str + " of SD" + lines[i]["NRD"].str);
    }
    if (f.w.records("as")[i]["ILOSC"].num != 10 - want[i].quantity) {
      fail(std::string("stock of ") + want[i].indeks + ": " +
           f.w.records("as")[i]["ILOSC"].num.text());
    }
  }
  for (const char* total : {"WARTOSC0", "VAT", "NETTO", "KWOTA"}) {
    if (headers[0][total].num != whole.header.at(total).num) {
      fail(std::string(total) + " " + headers[0][total].num.text() + " against " +
           whole.header.at(total).num.text());
    }
  }
  for (const std::string& line : {kLineA, kLineB}) {
    if (count_of(log, line) != 0) fail("named: " + line);
  }
  if (count_of(log, "\r\n" + kLineX + "\r\n") != 1) fail("X not named once");
  if (count_of(log, "\r\n" + kLineU + "\r\n") != 1) fail("the unreadable line not named once");
  for (const char* note : {"Nie potwierdzono", "Nie zdj", "do sprawdzenia", "Niepe"}) {
    if (count_of(log, note) != 0) fail(std::string("a note for a person: ") + note);
  }
  if (f.keys_missing("dow", {"dow1", "dow2", "dow3"}) != 0) fail("dow keys");
  if (f.keys_missing("dowod", {"dowod1", "dowod2"}) != 0) fail("dowod keys");
  if (f.archived() != 1) fail("archived " + std::to_string(f.archived()) + " times");
  return faults.empty() ? faults : faults + log;
}

Uninterrupted uninterrupted(FaultWorld& model) {
  FaultWorld dry(&model.w.dir.path());
  EXPECT_FALSE(dry.post_killed_at(0));
  Uninterrupted u;
  u.writes = dry.writes();
  u.in_place_writes = numbers_in(dry.w.file("in_place.txt"));
  EXPECT_EQ(dry.w.records("dow").size(), 2u);
  u.header = dry.w.records("dowod").at(0);
  EXPECT_EQ(u.header["VAT"].num.fixed(2), "1.71");
  EXPECT_TRUE(dry.next_start().empty()) << "a finished posting is finished again";
  return u;
}

// Lines of the activity log beginning with `start`.
int lines_starting(const std::vector<std::string>& activity, const std::string& start) {
  return static_cast<int>(std::count_if(activity.begin(), activity.end(), [&](const auto& line) {
    return line.rfind(start, 0) == 0;
  }));
}

TEST(PostingRecovery, JournalOfAFinishedPosting) {
  FaultWorld g;
  ASSERT_FALSE(g.post_killed_at(0));
  auto j = parse_posting_journal(g.w.file("5471sd.jrn"));
  ASSERT_TRUE(j);
  EXPECT_TRUE(j->finished);
  EXPECT_EQ(j->version, 2);
  EXPECT_EQ(j->number, "     124");
  EXPECT_EQ(j->document_date, g.w.clock.today());
  EXPECT_EQ(j->sales, (std::vector<std::string>{kLineA, kLineB, kLineX, kLineU}));
  EXPECT_EQ(j->named, (std::vector<std::string>{kLineX, kLineU}));
  ASSERT_EQ(j->rows.size(), 2u);
  EXPECT_EQ(j->rows[1].sales_line, kLineB);
  EXPECT_GT(j->rows[1].line_record, 0);
  // The stock record's ILOSC before each change, as noted under its lock.
  ASSERT_TRUE(j->rows[0].stock_before && j->rows[1].stock_before);
  EXPECT_EQ(*j->rows[0].stock_before, 10);
  EXPECT_TRUE(j->rows[0].stock_done && j->rows[1].stock_done);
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

TEST(PostingRecovery, KilledAtEveryWriteTheNextStartFinishesThePosting) {
  FaultWorld model;
  const Uninterrupted whole = uninterrupted(model);
  ASSERT_GT(whole.writes, 20);
  int keys_left_out = 0;
  std::set<std::string> messages;  // the start's message where one line or two were missing
  for (int nth = 1; nth <= whole.writes; ++nth) {
    SCOPED_TRACE("killed at write " + std::to_string(nth) + " of " + std::to_string(whole.writes));
    FaultWorld f(&model.w.dir.path());
    ASSERT_TRUE(f.post_killed_at(nth));
    if (f.keys_missing("dow", {"dow1", "dow2", "dow3"}) +
            f.keys_missing("dowod", {"dowod1", "dowod2"}) >
        0) {
      ++keys_left_out;
    }
    const std::string state = f.journal_state();
    const std::string log_before = f.error_log();
    const std::vector<std::string> activity = f.next_start();
    const std::string log = f.error_log();
    ASSERT_EQ(log.substr(0, log_before.size()), log_before) << "the error log is only extended";
    EXPECT_EQ(finished_faults(f, whole), "") << "journal at " << state;
    // The operator is told what the start finished, once, and sent to no log.
    EXPECT_EQ(lines_starting(activity, cp852(" dokończono dowód SD 12")), 1)
        << testing::PrintToString(activity);
    for (const std::string& line : activity) {
      EXPECT_EQ(line.find("5471ERRO"), std::string::npos) << line;
    }
    if (state == "NAGLOWEK+" || state == "STAN\t1") {
      for (const std::string& line : activity) {
        if (line.find(cp852("dokończono")) != std::string::npos) messages.insert(line);
      }
    }
    EXPECT_TRUE(f.next_start().empty());
    EXPECT_EQ(f.error_log(), log) << "finished twice";
  }
  // Both lines written by the start, and the second alone.
  EXPECT_EQ(messages, (std::set<std::string>{cp852(" dokończono dowód SD 124: 2 pozycje"),
                                             cp852(" dokończono dowód SD 124: 1 pozycja")}));
  // Kills between a record's write and its index update did happen (and were mended).
  EXPECT_GT(keys_left_out, 0);
  std::printf("%d writes, %d left keys out of an index\n", whole.writes, keys_left_out);
}

// A power cut at every write of the posting, with the write it hit lost or torn: whatever was not
// synced is gone, and the next start finishes the posting from what is left, as after a kill.
TEST(PostingRecovery, PowerCutAtEveryWriteTheNextStartFinishesThePosting) {
  FaultWorld model;
  const Uninterrupted whole = uninterrupted(model);
  for (Fault fault : {Fault::PowerCut, Fault::TornPowerCut}) {
    for (int nth = 1; nth <= whole.writes; ++nth) {
      if (fault == Fault::TornPowerCut && whole.in_place_writes.count(nth)) continue;
      SCOPED_TRACE(std::string(fault == Fault::PowerCut ? "power cut" : "torn power cut") +
                   " at write " + std::to_string(nth) + " of " + std::to_string(whole.writes));
      FaultWorld f(&model.w.dir.path());
      ASSERT_TRUE(f.post_killed_at(nth, fault));
      const std::vector<std::string> activity = f.next_start();
      EXPECT_EQ(finished_faults(f, whole), "");
      EXPECT_EQ(lines_starting(activity, cp852(" dokończono dowód SD 124")), 1)
          << testing::PrintToString(activity);
      const std::string log = f.error_log();
      EXPECT_TRUE(f.next_start().empty());
      EXPECT_EQ(f.error_log(), log) << "finished twice";
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A power cut in the posting of the next readout does not take the document before it: that one
// was made durable before its journal could be replaced. Every sale of both readouts ends in one
// line, at every write of the two postings.
TEST(PostingRecovery, PowerCutInTheNextPostingKeepsTheDocumentBeforeIt) {
  const std::vector<std::string> second = {kLineB};
  FaultWorld model;
  {
    FaultWorld dry(&model.w.dir.path());
    ASSERT_FALSE(dry.post_twice_cut_at(0, Fault::None, second));
    ASSERT_EQ(dry.w.records("dowod").size(), 2u);
  }
  FaultWorld probe(&model.w.dir.path());
  probe.post_twice_cut_at(0, Fault::None, second);
  const int first = std::atoi(probe.w.file("writes1.txt").c_str());
  const int total = probe.writes();
  const std::set<int> in_place = numbers_in(probe.w.file("in_place.txt"));
  ASSERT_GT(total, first);
  for (Fault fault : {Fault::PowerCut, Fault::TornPowerCut}) {
    for (int nth = first + 1; nth <= total; ++nth) {
      if (fault == Fault::TornPowerCut && in_place.count(nth)) continue;
      SCOPED_TRACE(std::string(fault == Fault::PowerCut ? "power cut" : "torn power cut") +
                   " at write " + std::to_string(nth) + " of " + std::to_string(total) +
                   " (the first posting's last: " + std::to_string(first) + ")");
      FaultWorld f(&model.w.dir.path());
      ASSERT_TRUE(f.post_twice_cut_at(nth, fault, second));
      // The second readout handed B over once the driver wrote its file.
      const int handed_b = f.w.file("data_out.txt") == kLineB + "\r\n" ? 2 : 1;
      f.next_start();
      const std::string log = f.error_log();
      auto lines = f.w.records("dow");
      auto headers = f.w.records("dowod");
      auto stock = f.w.records("as");
      int a = 0, b = 0;
      for (auto& l : lines) {
        if (l["INDEKS"].str == "A       ") a += 1;
        if (l["INDEKS"].str == "B       ") b += 1;
      }
      // Each sale in one line or named, never both: A once, B twice (once in each readout).
      const int named_a = count_of(log, "\r\n" + kLineA + "\r\n");
      const int named_b = count_of(log, "\r\n" + kLineB + "\r\n");
      EXPECT_EQ(a + named_a, 1) << log;
      EXPECT_EQ(b + named_b, handed_b) << log;
      EXPECT_EQ(named_a + named_b, 0) << "a sale left for a person\n" << log;
      EXPECT_EQ(stock[0]["ILOSC"].num, 10 - 2 * a);
      EXPECT_EQ(stock[1]["ILOSC"].num, 10 - b);
      EXPECT_EQ(f.keys_missing("dow", {"dow1", "dow2", "dow3"}), 0);
      EXPECT_EQ(f.keys_missing("dowod", {"dowod1", "dowod2"}), 0);
      EXPECT_EQ(headers.size(), static_cast<size_t>(handed_b));
      EXPECT_TRUE(f.next_start().empty());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(PostingRecovery, AStartKilledAtEveryWriteIsFinishedByTheNextStart) {
  FaultWorld model;
  const Uninterrupted whole = uninterrupted(model);
  // The posting killed where the start has different work: the readout's file untaken, the
  // number taken (a new document), the first line's append and the first stock change under way.
  const std::set<std::string> states = {"ODCZYT", "NUMER", "LINIA\t1", "ZDJECIE\t1"};
  std::set<std::string> seen;
  int start_kills = 0;
  for (int nth = 1; nth <= whole.writes; ++nth) {
    std::vector<int> start_writes;
    {
      FaultWorld probe(&model.w.dir.path());
      ASSERT_TRUE(probe.post_killed_at(nth));
      const std::string state = probe.journal_state();
      if (!states.count(state) || !seen.insert(state).second) continue;
      probe.next_start();
      start_writes = probe.start_writes();
      ASSERT_FALSE(start_writes.empty()) << state;
    }
    // Every write of the start but those that make its private work table anew, killed there or
    // cut from its power.
    for (Fault fault : {Fault::Kill, Fault::PowerCut})
      for (int m : start_writes) {
        SCOPED_TRACE("posting killed at write " + std::to_string(nth) + ", its start " +
                     (fault == Fault::Kill ? "killed" : "cut from its power") + " at write " +
                     std::to_string(m));
        FaultWorld f(&model.w.dir.path());
        ASSERT_TRUE(f.post_killed_at(nth));
        EXPECT_TRUE(f.start_killed_at(m, fault));
        f.next_start();
        EXPECT_EQ(finished_faults(f, whole), "");
        const std::string log = f.error_log();
        EXPECT_TRUE(f.next_start().empty());
        EXPECT_EQ(f.error_log(), log) << "finished twice";
        if (::testing::Test::HasFailure()) return;
        ++start_kills;
      }
  }
  EXPECT_EQ(seen, states);
  std::printf("%d starts killed\n", start_kills);
}

TEST(PostingRecovery, WhatWasHandedOverIsDecidedByTheJournal) {
  const std::string content = kLineA + "\r\n" + kLineB + "\r\n";
  enum class Then { kPosted, kNothing, kNamed };
  const struct {
    const char* name;
    std::function<void(FaultWorld&)> before_start;
    Then then;
  } cases[] = {
      {"a readout's file no run took",
       [&](FaultWorld& f) {
         note_sales_file_before_readout(f.w.fs(), "01");
         note_readout_start(f.w.fs(), "01");
         f.w.write_sales({kLineA, kLineB});
       },
       Then::kPosted},
      {"a readout that wrote nothing",
       [&](FaultWorld& f) {
         f.w.write_sales({kLineA, kLineB});
         note_sales_file_before_readout(f.w.fs(), "01");
       },
       Then::kNothing},
      {"a readout's file a run took (set aside)",
       [&](FaultWorld& f) {
         note_sales_file_before_readout(f.w.fs(), "01");
         f.w.write_sales({kLineA, kLineB});
         write_posted_marker(f.w.fs(), "01", stamp_of(f.w.fs(), kSalesFile));
       },
       Then::kNothing},
      {"left before the journal existed",
       [&](FaultWorld& f) {
         f.w.write_sales({kLineA, kLineB});
       },
       Then::kNothing},
      {"its lines being named, stopped after the first",
       [&](FaultWorld& f) {
         f.w.write_sales({kLineA, kLineB});
         ASSERT_TRUE(write_naming_journal(f.w.fs(), "01", stamp_of(f.w.fs(), kSalesFile), content));
         const std::string record = error_log_record(kLineA, 36000, f.w.clock.today());
         ASSERT_TRUE(f.w.fs().append_file(std::string(kErrorLogFile), record));
       },
       Then::kNamed},
      {"a readout's file no run took, its register gone from the register table",
       [&](FaultWorld& f) {
         note_sales_file_before_readout(f.w.fs(), "07");
         f.w.write_sales({kLineA, kLineB});
       },
       Then::kNamed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultWorld f;
    c.before_start(f);
    const std::vector<std::string> activity = f.next_start();
    const std::string log = f.error_log();
    const int named_a = count_of(log, "Nie odebrano 10:00 15.05\r\n" + kLineA + "\r\n");
    const int named_b = count_of(log, "Nie odebrano 10:00 15.05\r\n" + kLineB + "\r\n");
    EXPECT_EQ(f.w.records("dow").size(), c.then == Then::kPosted ? 2u : 0u);
    EXPECT_EQ(named_a, c.then == Then::kNamed ? 1 : 0) << log;
    EXPECT_EQ(named_b, c.then == Then::kNamed ? 1 : 0) << log;
    if (c.then == Then::kPosted) {
      EXPECT_EQ(f.archived(), 1);
      EXPECT_EQ(lines_starting(activity, cp852(" dokończono dowód SD 124: 2 pozycje")), 1)
          << testing::PrintToString(activity);
      EXPECT_EQ(f.w.records("as")[0]["ILOSC"].num, 8);
    }
    if (c.then == Then::kNothing) {
      EXPECT_TRUE(activity.empty()) << testing::PrintToString(activity);
    }
    EXPECT_EQ(f.w.file(std::string(kSalesFile)), content);
    EXPECT_TRUE(f.next_start().empty());
    EXPECT_EQ(f.error_log(), log) << "twice";
  }
}

TEST(PostingRecovery, ASalesFileTouchedAfterItsPostingIsNotHandedOverAgain) {
  FaultWorld f;
  ASSERT_FALSE(f.post_killed_at(0));
  ASSERT_EQ(f.w.records("dow").size(), 2u);
  const std::string log = f.error_log();
  std::filesystem::path file;  // the sales file as the file system names it
  for (auto& e : std::filesystem::directory_iterator(f.w.dir.path())) {
    if (platform::upper_ascii(e.path().filename().string()) == kSalesFile) file = e.path();
  }
  ASSERT_FALSE(file.empty());
  std::filesystem::last_write_time(file,
                                   std::filesystem::last_write_time(file) + std::chrono::hours(1));
  EXPECT_TRUE(f.next_start().empty());
  EXPECT_EQ(f.error_log(), log);
  EXPECT_EQ(f.w.records("dow").size(), 2u);
  EXPECT_EQ(f.archived(), 1);
}

// The lock of a record of a period table, held by another process (another station) while this
// lives.
class HeldRecord {
 public:
  HeldRecord(PostingWorld& w, const std::string& table, uint32_t record) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      auto t = tables::open_table(w.env, PostingWorld::path(table), "held", false);
      char c = t && t->go_to(record) && t->lock_record() ? 'L' : 'F';
      if (write(ready_[1], &c, 1) == 1 && read(release_[0], &c, 1) == 1) _exit(0);
      _exit(1);
    }
    char c = 0;
    locked_ = read(ready_[0], &c, 1) == 1 && c == 'L';
  }
  ~HeldRecord() {
    char c = 'x';
    if (pid_ > 0 && write(release_[1], &c, 1) == 1) waitpid(pid_, nullptr, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) close(fd);
  }
  bool locked() const { return locked_; }

 private:
  int ready_[2] = {-1, -1}, release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST(PostingRecovery, ADocumentTheStartCannotFinishIsReported) {
  FaultWorld model;
  const int writes = uninterrupted(model).writes;
  // The posting killed right after its first line: the journal's last entry is LINIA+ 1.
  int nth = 1;
  for (; nth <= writes; ++nth) {
    FaultWorld probe(&model.w.dir.path());
    ASSERT_TRUE(probe.post_killed_at(nth));
    if (probe.journal_state() == "LINIA+\t1") break;
  }
  ASSERT_LE(nth, writes) << "no kill left the journal at LINIA+ 1";
  for (const bool header_locked : {false, true}) {
    SCOPED_TRACE(header_locked ? "its header locked by another station for the whole start"
                               : "its register gone from the register table");
    FaultWorld f(&model.w.dir.path());
    ASSERT_TRUE(f.post_killed_at(nth));
    std::unique_ptr<HeldRecord> held;
    if (header_locked) {
      held = std::make_unique<HeldRecord>(f.w, "dowod", 1);
      ASSERT_TRUE(held->locked());
    } else {
      auto registers = tables::open_table(f.w.env, "rd5471", "rd5471", true);
      ASSERT_TRUE(registers && registers->go_to(1) && registers->lock_record());
      registers->replace("PKASA", tables::Value::C("02"));
    }
    const std::string before = f.error_log();
    const std::vector<std::string> activity = f.next_start();
    held.reset();
    const std::string report = f.error_log().substr(before.size());
    EXPECT_NE(report.find(cp852("Dowód SD 124 niekompletny (przerwany zapis)")), std::string::npos)
        << report;
    EXPECT_NE(report.find("kasa 01: zapisano 1 z 2 pozycji, brak 1, do sprawdzenia 1"),
              std::string::npos)
        << report;
    EXPECT_EQ(count_of(report, "Nie odebrano 10:00 15.05\r\n" + kLineB + "\r\n"), 1);
    EXPECT_EQ(count_of(report, "Nie odebrano 10:00 15.05\r\n" + kLineA), 0);
    EXPECT_NE(report.find(cp852("Nie potwierdzono zdjęcia ze stanu SD 124")), std::string::npos);
    EXPECT_NE(report.find("MAG 1 INDEKS A        ILOSC 2.000"), std::string::npos);
    EXPECT_EQ(f.w.records("dow").size(), 1u);
    EXPECT_EQ(activity,
              std::vector<std::string>{cp852(" dowód SD 124 niekompletny - sprawdź 5471ERRO.TXT")});
    EXPECT_TRUE(f.w.fs().exists("5471sd.zgl"));
    EXPECT_TRUE(f.next_start().empty());
  }
}

// A kill between the driver's write and the posting: rd5471-dbcheck reconcile shows the sales as
// waiting for the start (exit 1), whether the kill fell before the archive write or after it;
// after the start they are posted, and it gives the all-clear (exit 0).
TEST(ReconcileAfterAStop, SalesWaitForTheStartThenArePosted) {
  const auto reconcile = [](FaultWorld& f) {
    const std::string cmd = built_program("rd5471-dbcheck") + " reconcile " +
                            f.w.dir.path().string() + " >" + f.w.dir.path().string() +
                            "/reconcile.txt 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (bool archived : {false, true}) {
    SCOPED_TRACE(archived ? "killed after the archive write" : "killed before the archive write");
    FaultWorld f;
    if (archived) {
      // The readout as the cycle makes it, archived; the posting killed at its first write.
      ASSERT_TRUE(f.post_killed_at(1, Fault::Kill, {kLineA, kLineB}));
    } else {
      // The driver's file written, the program killed at the first write of its archive copy.
      note_sales_file_before_readout(f.w.ctx.fs, "01");
      note_readout_start(f.w.fs(), "01");
      f.w.write_sales({kLineA, kLineB});
      // Written at the time of the world's clock, which the start files it under.
      ASSERT_TRUE(set_local_modification_time((f.w.dir.path() / "data_out.txt").string(),
                                              f.w.clock.today(),
                                              static_cast<int>(f.w.clock.seconds())));
      ASSERT_TRUE(killed_in_child([&] {
        f.faults.arm(1, Fault::Kill);
        archive_sales_file(f.faults, f.w.clock, f.w.link.log, "01");
      }));
    }
    EXPECT_EQ(reconcile(f), 1) << f.w.file("reconcile.txt");
    const std::string waiting = f.w.file("reconcile.txt");
    EXPECT_EQ(count_of(waiting, "  czeka na start  kasa 01  "), 2) << waiting;  // A and B
    EXPECT_EQ(count_of(waiting,
                       "wynik: nie wszystko wgrane - do wpisania ręcznie 0, czeka na "
                       "program 2\n"),
              1)
        << waiting;
    f.next_start();
    EXPECT_EQ(reconcile(f), 0) << f.w.file("reconcile.txt");
    EXPECT_NE(f.w.file("reconcile.txt").find("odczytano 2  wgrano 2  czeka na program 0"),
              std::string::npos)
        << f.w.file("reconcile.txt");
  }
}

}  // namespace
}  // namespace rd::test
