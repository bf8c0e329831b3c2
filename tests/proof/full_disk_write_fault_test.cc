// A full disk at every write of a register's turn: the fault-injecting file system is out of
// space from the nth write on, through the readout, its posting and the next start; then the
// disk has room again, the program starts once more and the register's next turn runs. Each
// case ends with the promise: every sale the register handed over is in exactly one document
// line or named exactly once, and the register still holds every sale it did not hand over
// (the driver was not run while there was no room to record a readout).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/register_cycle.h"
#include "exchange/readout_archive.h"
#include "posting/posting_recovery.h"
#include "posting/posting_world.h"
#include "posting/promise_check.h"
#include "support/fault_fs.h"

namespace rd::test {
namespace {

using Fault = FaultFileSystem::Fault;

// Two sales, and a line with the first three ";" of a sale but no fourth: named as unreadable.
const std::vector<HandedSale> kSales = {{sale("111", "500", "2000"), "A"},
                                        {sale("222", "410", "1000"), "B"},
                                        {"S;111;NAZWA;700;1000", "(none)"}};

// One database and one register whose sales wait in its memory until a driver run hands them
// over (the driver writes the sales file on the real disk: it is not this program).
struct RegisterWorld {
  RegisterWorld() : faulty(platform::real_file_system()), w(true, &faulty) {
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10},
            {.indeks = "B", .kod13 = "222", .ilosc = 10}});
    w.processes.action = [this](const std::string&) {
      ++driver_runs;
      // The writes that record the readout before it runs (not the archive's note, a copy's).
      recording_writes = 0;
      for (const auto& write : faulty.log()) {
        recording_writes += !write.file.starts_with(std::string(kArchiveFolder));
      }
      if (!handed_over) {
        std::string bytes;
        for (const HandedSale& s : kSales) bytes += s.line + "\r\n";
        w.fs().write_file(std::string(kSalesFile), bytes);
        handed_over = true;
      }
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
  }
  // The register's turn (readout and posting), the database open only for it; `fault` at the
  // `nth` write after the opening (0: none).
  void turn(int nth = 0, Fault fault = Fault::Full) {
    w.open();
    w.ctx.HH = "24\\05";
    faulty.arm(nth, nth > 0 ? fault : Fault::None);
    post_register_sales(w.link, read_register(w.link));
    w.ctx.areas.close_all();
  }
  void start() { finish_interrupted_posting(w.ctx, w.link.log); }

  FaultFileSystem faulty;
  PostingWorld w;
  int driver_runs = 0;
  size_t recording_writes = 0;
  bool handed_over = false;  // the register's memory is empty once this is set
};

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Sales named more than once: a person would enter them twice.
std::string named_twice(PostingWorld& w) {
  std::string out;
  for (const auto& [line, times] : named_sales(w)) {
    if (times > 1) out += line + " named " + std::to_string(times) + " times\n";
  }
  return out;
}

// What in the error log is not a whole record (an empty line, a title, one line of text, each
// ending in CR LF), and what in the side copy is no sale handed over: the leftovers of a record
// cut short by a failed write.
std::string half_records(PostingWorld& w) {
  std::string out;
  const std::string log = w.file(std::string(kErrorLogFile));
  if (!log.empty() && !log.ends_with("\r\n")) out += "the error log ends inside a line\n";
  size_t n = 0;
  for (size_t start = 0, at; (at = log.find("\r\n", start)) != std::string::npos;
       start = at + 2, ++n) {
    if (n % 3 == 0 && at != start) out += "line " + std::to_string(n + 1) + " begins no record\n";
  }
  if (n % 3 != 0) out += "the last record of the error log is cut short\n";
  const std::string aside = w.file(std::string(kSideCopy));
  for (size_t start = 0, at; (at = aside.find("\r\n", start)) != std::string::npos;
       start = at + 2) {
    const std::string line = aside.substr(start, at - start);
    bool sold = false;
    for (const HandedSale& s : kSales) sold = sold || s.line == line;
    if (!sold) out += line + " in the side copy is no sale\n";
  }
  if (!aside.empty() && !aside.ends_with("\r\n")) out += "the side copy ends inside a line\n";
  return out;
}

// `fault` from the nth write of a turn and the start after it, for every n; `tear`: each failed
// write leaves half of its bytes behind.
void every_write(Fault fault, bool tear) {
  // The untouched turn: how many writes record the readout before the driver runs (they come
  // first).
  int recording_writes = 0;
  {
    RegisterWorld r;
    r.turn();
    ASSERT_EQ(r.driver_runs, 1) << joined_lines(r.w.errors);
    recording_writes = static_cast<int>(r.recording_writes);
    ASSERT_GE(recording_writes, 2);  // the reserve and the readout journal at least
  }
  int nth = 1;
  for (;; ++nth) {
    const std::string where = "fault from write " + std::to_string(nth);
    RegisterWorld r;
    r.faulty.tear_failed_writes(tear);
    r.turn(nth, fault);
    r.start();  // a full disk still full
    const bool reached = r.faulty.writes() >= nth;
    // No readout while the reserve or the readout journal could not be written.
    EXPECT_EQ(r.driver_runs, nth > recording_writes ? 1 : 0) << where;
    EXPECT_EQ(r.handed_over, nth > recording_writes) << where;

    r.faulty.arm(0, Fault::None);  // room again
    r.start();
    r.turn();  // hands over what the register kept
    r.start();
    EXPECT_TRUE(r.handed_over) << where;
    EXPECT_EQ(joined_lines(promise_faults(r.w, kSales)), "") << where;
    EXPECT_EQ(named_twice(r.w), "") << where;
    EXPECT_EQ(half_records(r.w), "") << where;
    if (!reached || ::testing::Test::HasFailure()) break;
  }
  std::printf("turn and start, fault from every write: %d writes\n", nth - 1);
}

TEST(FullDisk, FromEveryWriteOfATurnAndTheNextStartTheRegisterKeepsWhatCannotBeRecorded) {
  every_write(Fault::Full, false);
}

// A write that fails half done (the disk filled in its middle, then room was made): the error
// log and the side copy are cut back to whole records.
TEST(FullDisk, AWriteFailedHalfDoneAtEveryWriteLeavesNoHalfRecord) {
  every_write(Fault::Fail, true);
}

}  // namespace
}  // namespace rd::test
