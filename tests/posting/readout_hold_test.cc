// A readout starts only when the program can record what it reads: while the disk has no room for
// the reserve, or the posting journal of an earlier readout is unfinished, the driver is not run,
// the register keeps its sales and the activity log says so once; when room comes back the
// readout goes on.
#include <gtest/gtest.h>

#include <string>

#include "app/register_cycle.h"
#include "exchange/readout_archive.h"
#include "platform/cp852.h"
#include "posting/posting_journal.h"
#include "posting/readout_reserve.h"
#include "posting_world.h"
#include "support/fault_fs.h"

namespace rd::test {
namespace {

struct HoldWorld {
  HoldWorld() : faulty(platform::real_file_system()), w(true, &faulty) {
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
    w.open();
    w.ctx.HH = "24\\05";
    w.ctx.NR_KASY = "01";
    // The register hands its one sale over at the first readout that runs.
    w.processes.action = [this](const std::string&) {
      ++driver_runs;
      reserve_during_readout = w.fs().exists(std::string(kReserveFile));
      if (!handed_over) w.fs().write_file("data_out.txt", sale("111", "100", "1000") + "\r\n");
      handed_over = true;
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
  }
  void cycle() { post_register_sales(w.link, read_register(w.link)); }
  size_t told(const std::string& text) {
    size_t n = 0;
    for (const std::string& line : w.activity()) n += line.find(text) != std::string::npos;
    return n;
  }

  FaultFileSystem faulty;
  PostingWorld w;
  int driver_runs = 0;
  bool handed_over = false;
  bool reserve_during_readout = true;
};

TEST(ReadoutHold, AFullDiskHoldsTheReadoutUntilThereIsRoom) {
  HoldWorld h;
  h.faulty.arm(1, FaultFileSystem::Fault::Full);
  h.cycle();
  h.cycle();
  EXPECT_EQ(h.driver_runs, 0);
  EXPECT_FALSE(h.w.fs().exists(std::string(kReserveFile)));
  EXPECT_EQ(h.told(cp852(" dysk pełny - odczyt kasy 01 wstrzymany")), 1u);

  h.faulty.arm(0, FaultFileSystem::Fault::None);  // room again
  h.cycle();
  EXPECT_EQ(h.driver_runs, 1);
  EXPECT_FALSE(h.reserve_during_readout);  // given back for the readout
  EXPECT_EQ(h.told(" odczyt kasy 01 wznowiony"), 1u);
  EXPECT_EQ(h.w.records("dowod").size(), 1u);
  h.cycle();
  EXPECT_EQ(h.driver_runs, 2);
  EXPECT_EQ(h.told(cp852("wstrzymany")), 1u);
  // Given back at each readout, made again before the next one.
  EXPECT_FALSE(h.w.fs().exists(std::string(kReserveFile)));
  EXPECT_EQ(readout_hold(h.faulty), ReadoutHold::kNone);
  EXPECT_EQ(h.w.fs().file_size(std::string(kReserveFile)), kReserveBytes);
}

// Each write before the driver runs failing alone: the reserve, the readout journal and the
// request hold the readout and the register keeps its sales for the next turn, which posts them;
// the readout archive's note is a copy's, not the record of the readout, and the readout goes on.
TEST(ReadoutHold, EveryWriteBeforeTheDriverThatRecordsTheReadoutMustSucceed) {
  std::vector<std::string> before_driver;  // the files written before the driver, in order
  {
    HoldWorld h;
    h.w.processes.action = [&](const std::string&) {
      for (const auto& write : h.faulty.log()) before_driver.push_back(write.file);
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
    h.faulty.arm(0, FaultFileSystem::Fault::None);  // counts from the turn on
    h.cycle();
    ASSERT_GE(before_driver.size(), 3u);  // the reserve, the journal, the request at least
  }
  for (size_t nth = 1; nth <= before_driver.size(); ++nth) {
    const std::string& file = before_driver[nth - 1];
    SCOPED_TRACE("write " + std::to_string(nth) + " of " + file + " fails");
    const bool archive = file.starts_with(std::string(kArchiveFolder));
    HoldWorld h;
    h.faulty.arm(static_cast<int>(nth), FaultFileSystem::Fault::Fail);
    h.cycle();
    EXPECT_EQ(h.driver_runs, archive ? 1 : 0);
    h.cycle();
    EXPECT_EQ(h.driver_runs, archive ? 2 : 1);
    EXPECT_EQ(h.w.records("dowod").size(), 1u);
  }
}

// A posting whose journal could not be begun sets its sales file aside; its readout journal is
// settled at the next turn, which reads the register again.
TEST(ReadoutHold, AReadoutWhoseFileWasSetAsideIsSettledAtTheNextTurn) {
  HoldWorld h;
  // The readout journal is written; the posting's journal, the next write of the file, is not.
  h.faulty.fail_file(std::string(kPostingJournalTemp), FaultFileSystem::Point::kWrite, ENOSPC, 2);
  h.cycle();
  EXPECT_EQ(h.driver_runs, 1);
  EXPECT_EQ(h.w.file(std::string(kSideCopy)), sale("111", "100", "1000") + "\r\n");
  h.faulty.fail_file("");
  h.cycle();
  EXPECT_EQ(h.driver_runs, 2);
  EXPECT_EQ(h.told("wstrzymany"), 0u);
  EXPECT_TRUE(h.w.records("dowod").empty());
}

TEST(ReadoutHold, AnUnfinishedJournalIsNeverOverwrittenByAReadout) {
  HoldWorld h;
  const std::string unfinished = "RD5471SD\t2\r\nKASA\t01\r\nZGLOSZENIE\r\nS\tx\r\n";
  h.w.fs().write_file(std::string(kPostingJournal), unfinished);
  h.cycle();
  h.cycle();
  EXPECT_EQ(h.driver_runs, 0);
  EXPECT_EQ(h.w.file(std::string(kPostingJournal)), unfinished);
  EXPECT_EQ(h.told(cp852(" 5471SD.JRN niezakończony - odczyt kasy 01 wstrzymany")), 1u);

  // A journal cut short by a full disk while it was written: also not overwritten.
  h.w.fs().write_file(std::string(kPostingJournal), "RD5471SD\t2\r\nKA");
  h.cycle();
  EXPECT_EQ(h.driver_runs, 0);
  h.w.fs().remove(std::string(kPostingJournal));
  h.cycle();
  EXPECT_EQ(h.driver_runs, 1);
  EXPECT_EQ(h.w.records("dowod").size(), 1u);
}

}  // namespace
}  // namespace rd::test
