// The readout archive: each sales file a driver run hands over is kept whole under the register,
// date and time; a failed write is announced and does not stop the readout; the days to keep
// come from the program's own settings file, and older days go at start-up.
#include "exchange/readout_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "exchange/activity_log.h"
#include "exchange/exchange_fixture.h"
#include "exchange/sales_readout.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "support/file_times.h"
#include "support/forwarding_fs.h"

namespace rd::test {
namespace {

namespace fs = std::filesystem;

std::string day_path(const char* day) { return std::string("robrd/arch/") + day; }

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    w.ctx.fs.make_directory("robrd");
    w.ctx.HH = "24\\05";
    w.ctx.NR_KASY = "02";
    w.clock.set_seconds(14 * 3600 + 5 * 60 + 33);
  }
  // The driver writes `sales` as the sales file (nothing when null); with `signal`, it is ended
  // by that signal after the write.
  void driver(const char* sales, int signal = 0) {
    w.processes.action = [=](const std::string&) {
      platform::ProcessResult r;
      r.started = true;
      r.signal = signal;
      if (sales) spit("data_out.txt", sales);
      return r;
    };
  }
  ExchangeWorld w;
  ReadoutOutcome readout;  // of the last readout
};

TEST_F(Archive, KeepsEveryHandedOverFileByteForByte) {
  // Bytes the posting may refuse or not read whole: kept exactly as handed over.
  const std::string first = "S#5901;BULKA;500;2000;B;14:05:33;\r\nS#77;X;1;1;\nno end";
  driver(first.c_str());
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_TRUE(readout.sales_file_new);  // archiving does not change what is posted
  EXPECT_EQ(slurp("robrd/arch/2024-05-15/02-140533.txt"), first);

  // A second readout in the same second, and one with the file left as it was (not taken).
  driver("S#5901;BULKA;250;1000;B;14:05:33;\r\n");
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_EQ(slurp("robrd/arch/2024-05-15/02-140533-2.txt"),
            "S#5901;BULKA;250;1000;B;14:05:33;\r\n");
  driver(nullptr);
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  int files = 0;
  for (const auto& f : fs::directory_iterator("robrd/arch/2024-05-15")) {
    EXPECT_EQ(f.path().extension(), ".txt") << f.path();
    ++files;
  }
  EXPECT_EQ(files, 2);

  // A run cut by a signal (or the time limit) after its write: kept too, as its lines are named.
  driver("S#5901;BULKA;100;1000;B;14:05:33;\r\n", 15);
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_TRUE(readout.cut);
  EXPECT_EQ(readout.archive_file, "robrd\\arch\\2024-05-15\\02-140533-3.txt");
  EXPECT_EQ(slurp("robrd/arch/2024-05-15/02-140533-3.txt"),
            "S#5901;BULKA;100;1000;B;14:05:33;\r\n");
}

TEST_F(Archive, NamesAreSafeAndDatedByTheDayTaken) {
  EXPECT_EQ(archive_file_stem("01", 0), "01-000000");
  EXPECT_EQ(archive_file_stem(" 3", 86399), "03-235959");
  EXPECT_EQ(archive_file_stem("..", 60), "__-000100");
  EXPECT_EQ(archive_file_stem("/\\", 60), "__-000100");
  EXPECT_EQ(archive_day_folder(platform::julian_from_ymd(2026, 12, 5)), "robrd\\arch\\2026-12-05");
  EXPECT_EQ(archive_folder_day("2024-02-29"), platform::julian_from_ymd(2024, 2, 29));
  for (const char* not_a_day : {"2023-02-29", "2024-13-01", "2024-05-1", "2024-05-15x", "notes"}) {
    EXPECT_EQ(archive_folder_day(not_a_day), 0) << not_a_day;
  }
}

TEST_F(Archive, AFailedWriteIsAnnouncedAndTheReadoutGoesOn) {
  spit("robrd/arch", "a file where the archive folder should be");
  driver("S#5901;BULKA;500;2000;B;14:05:33;\r\n");
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  EXPECT_TRUE(readout.sales_file_new);
  EXPECT_TRUE(readout.BLAD.empty());
  ASSERT_EQ(w.log.LINIA, 1);
  EXPECT_EQ(w.log.TEKST[1].substr(8),
            cp852(" błąd zapisu archiwum kasy 02 (robrd\\arch\\2024-05-15\\02-"
                  "140533.txt)"));
  // Recorded where the reconciliation finds it: that day cannot be proven.
  EXPECT_EQ(slurp("5471arch.brk"), "2024-05-15 14:05:33 02\r\n");
  int64_t day = 0;
  std::string register_number;
  ASSERT_TRUE(parse_archive_gap("2024-05-15 14:05:33 02", &day, &register_number));
  EXPECT_EQ(day, platform::julian_from_ymd(2024, 5, 15));
  EXPECT_EQ(register_number, "02");
  EXPECT_FALSE(parse_archive_gap("2024-05-15 14:05:33", &day, &register_number));
}

// A stop between the driver's write and the archive: the next start archives the file it names
// as not posted, under the register read, once; a file archived before the stop is not again.
TEST_F(Archive, AFileLeftByAStoppedReadoutIsArchivedOnceAtTheStart) {
  auto files = [] {
    int n = 0;
    for (const auto& day : fs::directory_iterator("robrd/arch")) {
      if (day.is_directory())
        n += static_cast<int>(std::distance(fs::directory_iterator(day), fs::directory_iterator()));
    }
    return n;
  };
  driver("S#1;A;100;1000;B;14:05:33;\r\n");
  readout = ODCZYT_Z_KASY(w.ctx, w.log);  // archived
  archive_left_sales_file(w.ctx.fs, w.clock, w.log);
  EXPECT_EQ(files(), 1);

  note_readout_start(
      w.ctx.fs, w.ctx.NR_KASY);  // the next readout of register 02 stops after the driver's write
  spit("data_out.txt", "S#1;A;100;1000;B;14:05:33;\r\n");  // the very bytes again
  ASSERT_TRUE(set_local_modification_time("data_out.txt", platform::julian_from_ymd(2024, 5, 14),
                                          14 * 3600 + 18 * 60 + 54));
  w.ctx.NR_KASY = "01";  // the start serves register 01, the next day
  w.clock.set_date(2024, 5, 15);
  w.clock.set_seconds(15 * 3600);
  archive_left_sales_file(w.ctx.fs, w.clock, w.log);
  // Filed under the time the driver wrote it, not the time of the start.
  EXPECT_EQ(slurp("robrd/arch/2024-05-14/02-141854.txt"), "S#1;A;100;1000;B;14:05:33;\r\n");
  archive_left_sales_file(w.ctx.fs, w.clock, w.log);
  EXPECT_EQ(files(), 2);

  // A file time after the clock's (a file server's clock ahead): filed under the start's time.
  note_readout_start(w.ctx.fs, "02");
  spit("data_out.txt", "S#1;A;200;1000;B;14:05:33;\r\n");
  ASSERT_TRUE(set_local_modification_time("data_out.txt", platform::julian_from_ymd(2024, 5, 16),
                                          9 * 3600));
  archive_left_sales_file(w.ctx.fs, w.clock, w.log);
  EXPECT_EQ(slurp("robrd/arch/2024-05-15/02-150000.txt"), "S#1;A;200;1000;B;14:05:33;\r\n");
}

// A stop between the archive file's sync and its rename: the next start gives it its name, once.
TEST_F(Archive, AFileSyncedButNotRenamedBeforeAStopIsNamedAtTheStart) {
  driver("S#1;A;100;1000;B;14:05:33;\r\n");
  readout = ODCZYT_Z_KASY(w.ctx, w.log);
  const std::string archived = "robrd/arch/2024-05-15/02-140533";
  ASSERT_TRUE(fs::exists(archived + ".txt"));
  fs::rename(archived + ".txt", archived + ".tmp");  // as the stop left it
  archive_left_sales_file(w.ctx.fs, w.clock, w.log);
  EXPECT_EQ(slurp(archived + ".txt"), "S#1;A;100;1000;B;14:05:33;\r\n");
  EXPECT_FALSE(fs::exists(archived + ".tmp"));
  archive_left_sales_file(w.ctx.fs, w.clock, w.log);
  EXPECT_EQ(
      std::distance(fs::directory_iterator("robrd/arch/2024-05-15"), fs::directory_iterator()), 1);
}

TEST_F(Archive, DaysToKeepComeFromItsOwnSettingsFile) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 400},  // missing
      {"DNI=30\r\n", 30},
      {"; comment\r\ndni = 7\r\nDNI=12\r\n", 12},  // "dni = 7" is no setting line
      {"DNI=0\r\n", 400},
      {"DNI=abc\r\n", 400},
      {"DNI=-5\r\n", 400},
      {"", 400},
  };
  for (auto [text, days] : cases) {
    fs::remove("5471arch.ini");
    if (text) spit("5471arch.ini", text);
    EXPECT_EQ(archive_days(w.ctx.fs), days) << (text ? text : "(missing)");
  }
  fs::remove("5471arch.ini");
  archive_days(w.ctx.fs);
  EXPECT_FALSE(fs::exists("5471arch.ini"));  // reading the setting makes no file of it
}

TEST_F(Archive, StartUpRemovesTheDaysPastKeeping) {
  spit("5471arch.ini", "DNI=3\r\n");
  w.clock.set_date(2024, 5, 15);
  for (const char* day : {"2024-05-12", "2024-05-13", "2024-05-15", "2023-12-31", "notes"}) {
    fs::create_directories(std::string("robrd/arch/") + day);
    spit(std::string("robrd/arch/") + day + "/01-100000.txt", "x");
  }
  // Days are counted back from the newest readout, or from today when the clock is behind it:
  // a clock set back removes nothing, one set 17 months ahead removes only what the setting
  // leaves behind the newest readout.
  w.clock.set_date(2023, 10, 15);
  prune_readout_archive(w.ctx.fs, w.clock, &w.log);
  EXPECT_TRUE(fs::exists("robrd/arch/2023-12-31/01-100000.txt"));
  EXPECT_TRUE(fs::exists("robrd/arch/2024-05-12/01-100000.txt"));
  EXPECT_EQ(w.log.LINIA, 0);
  w.clock.set_date(2025, 10, 15);
  prune_readout_archive(w.ctx.fs, w.clock, &w.log);
  EXPECT_FALSE(fs::exists("robrd/arch/2023-12-31"));
  EXPECT_FALSE(fs::exists("robrd/arch/2024-05-12"));
  EXPECT_TRUE(fs::exists("robrd/arch/2024-05-13/01-100000.txt"));  // the third day kept
  EXPECT_TRUE(fs::exists("robrd/arch/2024-05-15/01-100000.txt"));
  EXPECT_TRUE(fs::exists("robrd/arch/notes/01-100000.txt"));  // not a day folder: left alone
  ASSERT_EQ(w.log.LINIA, 1);                                  // and says what went
  EXPECT_EQ(w.log.TEKST[1].substr(8),
            cp852(" archiwum odczytów: usunięto dni 2 sprzed 2024-05-13 (DNI=3)"));
}

// The removals go through the file system: a readout file it refuses to remove (held by another
// program) stays, and so does its day folder; the other old files and days go.
TEST(ArchivePruning, AFileTheFileSystemRefusesStaysWithItsDay) {
  class RefusingHeldFiles : public ForwardingFileSystem {
   public:
    using ForwardingFileSystem::ForwardingFileSystem;
    bool remove(std::string_view name) override {
      return name.find("held") == std::string_view::npos && ForwardingFileSystem::remove(name);
    }
  };
  TempDir dir;
  RefusingHeldFiles files{platform::real_file_system()};
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  ScriptedProcesses processes;
  tables::TableEnv env{files, clock, nullptr};
  Context ctx{Services{files, clock, keyboard, screen, processes}, env};
  clock.set_date(2024, 5, 15);  // 400 days kept: 2022 is past keeping
  for (const char* day : {"2022-01-01", "2022-01-02", "2024-05-15"}) {
    fs::create_directories(day_path(day));
  }
  spit(day_path("2022-01-01") + "/01-100000.txt", "x");
  spit(day_path("2022-01-01") + "/held-100000.txt", "x");
  spit(day_path("2022-01-02") + "/01-100000.tmp", "x");
  prune_readout_archive(ctx.fs, ctx.clock);
  EXPECT_TRUE(fs::exists(day_path("2022-01-01") + "/held-100000.txt"));
  EXPECT_FALSE(fs::exists(day_path("2022-01-01") + "/01-100000.txt"));
  EXPECT_FALSE(fs::exists(day_path("2022-01-02")));
}

}  // namespace
}  // namespace rd::test
