// A busy database delays a sale; it does not hand it to a person. A second process (another
// station) holds the document counter, or a stock record, for longer than the posting waits for
// it, then lets go; the register's turns go on meanwhile as the cycle runs them (the waiting work,
// the readout, the posting). Every sale ends up in a document numbered through the counter, in
// the order read, every stock change is made once, and nothing is named in the error log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/polling_loop.h"
#include "app/register_cycle.h"
#include "exchange/exchange_files.h"
#include "platform/cp852.h"
#include "posting/deferred_sales.h"
#include "posting/deferred_stock.h"
#include "posting_world.h"
#include "restart_world.h"
#include "support/file_bytes.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

// Another station: a forked process that locks one record of a period table and holds it until
// let go (or until the object ends).
class Holder {
 public:
  Holder(const char* table, uint32_t record) {
    if (pipe(held_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) hold(table, record);
    char answer = 0;
    if (pid_ < 0 || read(held_[0], &answer, 1) != 1 || answer != 'h') pid_ = -1;
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() { let_go(); }
  bool holding() const { return pid_ > 0; }
  // Lets go and waits until the process has ended (its lock is then gone).
  void let_go() {
    if (pid_ <= 0) return;
    const char go = 'g';
    EXPECT_EQ(write(go_[1], &go, 1), 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid_ = -1;
  }

 private:
  [[noreturn]] void hold(const char* table, uint32_t record) {
    tables::TableEnv env(
        platform::real_file_system(), platform::real_clock(),
        [](const platform::RuntimeError&) { return platform::ErrorAction::Default; });
    auto t = tables::open_table(env, PostingWorld::path(table), "station", false);
    const char answer = t && t->go_to(record) && t->lock_record() ? 'h' : 'x';
    if (write(held_[1], &answer, 1) != 1 || answer != 'h') _exit(1);
    char go = 0;
    if (read(go_[0], &go, 1) != 1) _exit(2);
    t->unlock();
    _exit(0);
  }
  int held_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// One turn of register 01 as the cycle runs it: the work kept waiting, then a readout whose driver
// hands over `sales` (a second later), and its posting.
void turn(PostingWorld& w, const std::vector<std::string>& sales) {
  w.processes.action = [&](const std::string&) {
    platform::ProcessResult r;
    r.started = true;
    w.clock.advance(1);
    w.write_sales(sales);
    return r;
  };
  post_waiting_work(w.link);
  post_register_sales(w.link, read_register(w.link));
}

// rd5471-dbcheck reconcile over the working directory: its exit code and report ("" and -1 when
// the tool is not built).
int reconcile(std::string* report) {
  const std::string tool = built_program("rd5471-dbcheck");
  if (access(tool.c_str(), X_OK) != 0) return -1;
  const int status = std::system(("'" + tool + "' reconcile . >reconcile.txt 2>&1").c_str());
  *report = slurp("reconcile.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BusyDatabase, CounterHeldBySecondProcessDelaysTheSalesInOrder) {
  const struct {
    const char* name;
    double hold;                  // seconds on the program's clock, counted from the first turn
    int turns;                    // turn k hands over one sale of k pieces
    std::vector<size_t> waiting;  // kept files after each turn
  } cases[] = {
      {"held 40 s: posted at the next turn", 40, 2, {1, 0}},
      {"held 100 s: the next readout waits behind the first", 100, 3, {1, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
    w.open();
    Holder counter("slow", 2);  // the "SD " record
    ASSERT_TRUE(counter.holding());
    const double held_from = w.clock.monotonic();
    for (int k = 1; k <= c.turns; ++k) {
      SCOPED_TRACE("turn " + std::to_string(k));
      if (w.clock.monotonic() - held_from >= c.hold) counter.let_go();
      turn(w, {sale("111", std::to_string(100 * k), std::to_string(1000 * k))});
      EXPECT_EQ(waiting_sales(w.fs(), "01").size(), c.waiting[static_cast<size_t>(k - 1)]);
      std::string report;
      if (k == 2 && c.waiting[1] == 2 && reconcile(&report) >= 0) {
        EXPECT_NE(report.find("wgrano 0  czeka na program 2  do wpisania ręcznie 0\n"),
                  std::string::npos)
            << report;
      }
      w.clock.advance(kCyclePeriod);
    }
    // Every readout in a document of its own, numbered through the counter in the order read.
    auto lines = w.records("dow");
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.turns));
    for (int k = 1; k <= c.turns; ++k) {
      EXPECT_EQ(lines[k - 1]["NRD"].str, document_number_text(123 + k));
      EXPECT_EQ(lines[k - 1]["ILOSC"].num, platform::Decimal(k));
    }
    EXPECT_EQ(w.counter(), 123 + c.turns);
    EXPECT_EQ(w.records("as")[0]["ILOSC"].num, 10 - c.turns * (c.turns + 1) / 2);
    EXPECT_FALSE(w.fs().exists(std::string(kErrorLogFile))) << w.file(std::string(kErrorLogFile));
    std::string activity;
    for (const std::string& line : w.activity()) activity += line + "\n";
    EXPECT_GE(count_of(activity, cp852(" kasa 01: odłożono sprzedaż")), 1) << activity;
    std::string report;
    if (const int code = reconcile(&report); code >= 0) {
      EXPECT_EQ(code, 0) << report;  // every sale posted: the all-clear
      EXPECT_NE(report.find("wgrano " + std::to_string(c.turns) +
                            "  czeka na program 0  do wpisania ręcznie 0\n"),
                std::string::npos)
          << report;
    }
  }
}

TEST(BusyDatabase, StockRecordHeldBySecondProcessGetsItsChangeAtTheNextTurn) {
  PostingWorld w;
  w.make(
      {{.indeks = "A", .kod13 = "111", .ilosc = 10}, {.indeks = "B", .kod13 = "222", .ilosc = 10}});
  w.open();
  Holder article_a("as", 1);
  ASSERT_TRUE(article_a.holding());
  const double held_from = w.clock.monotonic();
  turn(w, {sale("111", "500", "2000"), sale("222", "410", "1000")});
  const auto header = w.records("dowod").at(0);
  // Each turn tries the change again; while the record is held it waits on, named nowhere.
  for (int k = 2; k <= 4; ++k) {
    SCOPED_TRACE("turn " + std::to_string(k));
    auto stock = w.records("as");
    const bool held = article_a.holding();
    EXPECT_EQ(stock[0]["ILOSC"].num, held ? 10_dec : 8_dec);
    EXPECT_EQ(waiting_stock_change_count(w.fs()), held ? 1u : 0u);
    w.clock.advance(kCyclePeriod);
    if (w.clock.monotonic() - held_from >= 40) article_a.let_go();
    turn(w, {sale("222", std::to_string(400 + k), "1000")});
  }
  EXPECT_FALSE(article_a.holding());

  auto stock = w.records("as");
  EXPECT_EQ(stock[0]["ILOSC"].num, 8_dec);  // once, not at every turn
  EXPECT_EQ(stock[0]["B_R_I"].num, 2_dec);
  EXPECT_EQ(stock[1]["ILOSC"].num, 6_dec);
  EXPECT_EQ(waiting_stock_change_count(w.fs()), 0u);
  // The document's line and totals stay as posted.
  EXPECT_EQ(w.records("dowod").at(0), header);
  EXPECT_EQ(w.records("dow").size(), 5u);
  EXPECT_FALSE(w.fs().exists(std::string(kErrorLogFile))) << w.file(std::string(kErrorLogFile));
}

}  // namespace
}  // namespace rd::test
