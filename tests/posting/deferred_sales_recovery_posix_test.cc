// Work kept aside, killed at each write in turn. In a forked child on the fault-injecting file
// system: the counter and the stock record of article A held by another handle, so the sales
// file's run keeps its sales aside; the counter let go, the register's next turn posts them and
// keeps A's stock change (its record still held); A let go, the next turn makes the change. After
// each kill the next start and one turn of the register run as the program runs them: every sale
// is in a document line or named (never both, never neither), every stock change is made once
// or named, and nothing waits any more.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "exchange/exchange_files.h"
#include "posting/deferred_sales.h"
#include "posting/deferred_stock.h"
#include "posting/posting_recovery.h"
#include "posting_world.h"
#include "restart_world.h"
#include "support/fault_fs.h"

namespace rd::test {
namespace {

using Fault = FaultFileSystem::Fault;

const std::string kSaleA = sale("111", "500", "2000");  // 2 of A
const std::string kSaleB = sale("222", "410", "1000");  // 1 of B

// The model's working directory holds articles A and B; each kill works on a copy of it.
struct KillWorld : RestartWorld {
  using RestartWorld::RestartWorld;
  KillWorld() {
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10},
            {.indeks = "B", .kod13 = "222", .ilosc = 10}});
  }

  // The three turns of the head comment in a child killed at write `nth` (0: not killed); the
  // number of writes of a whole run into `writes`. True when the child was killed.
  bool run_killed_at(int nth, int* writes = nullptr) {
    note_sales_file_before_readout(w.fs(), "01");
    w.write_sales({kSaleA, kSaleB});
    const pid_t pid = fork();
    if (pid == 0) {
      if (!INIT_DBF(w.ctx)) _exit(2);
      w.ctx.NR_KASY = "01";
      w.ctx.OPIS = "Stoisko 1";
      w.ctx.PS_MAG = "    ";
      w.run.M_DATA = w.clock.today();
      auto counter = station("slow", 2), article_a = station("as", 1);
      faults.arm(nth, nth > 0 ? Fault::Kill : Fault::None);
      ZROB_SD_WIRA(w.run, "data_out.txt", true);
      counter->unlock();
      post_waiting_sales(w.ctx, w.link.log);
      article_a->unlock();
      make_waiting_stock_changes(w.ctx, w.link.log);
      platform::real_file_system().write_file("writes.txt", std::to_string(faults.writes()));
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    if (writes) *writes = std::atoi(w.file("writes.txt").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == FaultFileSystem::kKilledExitCode;
  }

  // The next start's checks, then one turn's waiting work, in a fresh context as after a restart.
  void restart_and_turn() {
    RestartedProgram next(w.processes);
    Context& ctx = next.ctx;
    settle_deferred_work(ctx.fs);
    finish_interrupted_posting(ctx, next.log);
    ASSERT_TRUE(INIT_DBF(ctx));
    ctx.NR_KASY = "01";
    ctx.OPIS = "Stoisko 1";
    ctx.PORT = 1;
    make_waiting_stock_changes(ctx, next.log);
    post_waiting_sales(ctx, next.log);
    ZAMKNIECIE_ZB(ctx);
  }

  // Another station's handle, on the real files, holding record `record` of `table`.
  std::unique_ptr<tables::Table> station(const char* table, uint32_t record) {
    auto t = tables::open_table(station_env, PostingWorld::path(table), "station", false);
    if (!t || !t->go_to(record) || !t->lock_record()) _exit(3);
    return t;
  }
  tables::TableEnv station_env{
      platform::real_file_system(), w.clock,
      [](const platform::RuntimeError&) { return platform::ErrorAction::Default; }};
};

TEST(DeferredWorkKilled, EverySaleAndStockChangeOnceWhateverWriteAStopHits) {
  KillWorld model;
  int writes = 0;
  {
    KillWorld dry(model.w.dir.path());
    ASSERT_FALSE(dry.run_killed_at(0, &writes));
    ASSERT_EQ(dry.w.records("dow").size(), 2u);
    ASSERT_EQ(dry.w.records("as")[0]["ILOSC"].num, platform::Decimal(8));
    ASSERT_FALSE(dry.w.fs().exists(std::string(kErrorLogFile)));
  }
  ASSERT_GT(writes, 10);
  for (int nth = 1; nth <= writes; ++nth) {
    SCOPED_TRACE("killed at write " + std::to_string(nth) + " of " + std::to_string(writes));
    KillWorld k(model.w.dir.path());
    ASSERT_TRUE(k.run_killed_at(nth));
    k.restart_and_turn();
    const std::string log = k.w.file(std::string(kErrorLogFile));
    auto lines = k.w.records("dow");
    auto stock = k.w.records("as");
    const struct {
      const std::string& sales_line;
      const char* indeks;
      int quantity;
      size_t stock_row;
      bool kept;  // its stock change is only ever made from the kept file
    } sales[] = {{kSaleA, "A       ", 2, 0, true}, {kSaleB, "B       ", 1, 1, false}};
    for (const auto& s : sales) {
      SCOPED_TRACE(s.sales_line);
      int booked = 0;
      for (auto& l : lines) booked += l["INDEKS"].str == s.indeks ? 1 : 0;
      const int named = count_of(log, "Nie odebrano 10:00 15.05\r\n" + s.sales_line + "\r\n");
      EXPECT_EQ(booked + named, 1) << "booked " << booked << ", named " << named << "\n" << log;
      const platform::Decimal left = stock[s.stock_row]["ILOSC"].num;
      EXPECT_TRUE(left == 10 || left == 10 - s.quantity) << "stock " << left.text();
      if (booked == 0) {
        EXPECT_EQ(left, platform::Decimal(10)) << "stock taken for no line";
      }
      // A line without its stock change is named; a kept change is named only when it is not
      // made (the start's report of a cut run may also name a change it cannot confirm).
      const bool noted = log.find("MAG 1 INDEKS " + std::string(s.indeks)) != std::string::npos;
      if (booked == 1 && left == 10) {
        EXPECT_TRUE(noted) << log;
      }
      if (s.kept && left != 10) {
        EXPECT_FALSE(noted) << "made and named\n" << log;
      }
    }
    EXPECT_TRUE(waiting_sales(k.w.fs()).empty());
    EXPECT_EQ(waiting_stock_change_count(k.w.fs()), 0u);
    // Exactly once: another restart and turn change nothing.
    k.restart_and_turn();
    EXPECT_EQ(k.w.records("dow").size(), lines.size());
    EXPECT_EQ(k.w.records("as"), stock);
    EXPECT_EQ(k.w.file(std::string(kErrorLogFile)), log);
  }
}

}  // namespace
}  // namespace rd::test
