// The start-up lock self-test: sound on this machine's file system, and on a file system that
// grants every lock (a mount that ignores locks) the program says so and ends before making any
// file of its own or starting its cycle. The scratch file never stays behind.
#include "wholesale/lock_self_test.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/link.h"
#include "app/startup.h"
#include "platform/cp852.h"
#include "support/fakes.h"
#include "support/forwarding_fs.h"
#include "tables/work_areas.h"

namespace rd {
namespace {

// The real file system, except that locks behave as the test says: always granted (a mount that
// ignores locks) or always refused; or no file can be opened at all.
class LockFakeFileSystem : public test::ForwardingFileSystem {
 public:
  enum class Mode { GrantAll, RefuseAll, NoOpen };
  LockFakeFileSystem(platform::FileSystem& real, Mode mode)
      : ForwardingFileSystem(real), mode_(mode) {}

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    if (mode_ == Mode::NoOpen) {
      if (status) *status = platform::OpenStatus::Error;
      return nullptr;
    }
    auto file = real_.open(name, mode, share, status);
    if (!file) return file;
    return std::make_unique<FakeLockFile>(std::move(file), mode_ == Mode::GrantAll);
  }

 private:
  class FakeLockFile : public test::ForwardingFile {
   public:
    FakeLockFile(std::unique_ptr<platform::File> f, bool grant)
        : ForwardingFile(std::move(f)), grant_(grant) {}
    bool lock(uint64_t, uint64_t, platform::LockKind, platform::LockWait) override {
      return grant_;
    }
    bool unlock(uint64_t, uint64_t) override { return true; }

   private:
    bool grant_;
  };
  Mode mode_;
};

struct Station {
  explicit Station(platform::FileSystem& fs) : fs(fs) {}
  platform::FileSystem& fs;
  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  test::ScriptedProcesses processes;
  tables::TableEnv env{fs, clock, {}};
  Context ctx{Services{fs, clock, keyboard, screen, processes}, env};
  Link link{ctx};
};

bool directory_is_empty() {
  return std::filesystem::directory_iterator(".") == std::filesystem::directory_iterator();
}

TEST(LockSelfTest, TheRealFileSystemRefusesTheSecondHandle) {
  test::TempDir dir;
  EXPECT_EQ(check_byte_range_locks(platform::real_file_system()), LockCheck::Sound);
  EXPECT_TRUE(directory_is_empty());
  // A held lock of another handle (left over by nothing) does not linger: the check repeats.
  EXPECT_EQ(check_byte_range_locks(platform::real_file_system()), LockCheck::Sound);
}

TEST(LockSelfTest, OutcomeForEachKindOfFileSystem) {
  struct Case {
    LockFakeFileSystem::Mode mode;
    LockCheck expected;
  } cases[] = {{LockFakeFileSystem::Mode::GrantAll, LockCheck::NotEnforced},
               {LockFakeFileSystem::Mode::RefuseAll, LockCheck::Unchecked},
               {LockFakeFileSystem::Mode::NoOpen, LockCheck::Unchecked}};
  for (const Case& c : cases) {
    test::TempDir dir;
    LockFakeFileSystem fs(platform::real_file_system(), c.mode);
    EXPECT_EQ(check_byte_range_locks(fs), c.expected) << static_cast<int>(c.mode);
    EXPECT_TRUE(directory_is_empty()) << static_cast<int>(c.mode);
  }
}

TEST(LockSelfTest, StartUpEndsBeforeItsCycleWhereLocksAreIgnored) {
  test::TempDir dir;
  LockFakeFileSystem fs(platform::real_file_system(), LockFakeFileSystem::Mode::GrantAll);
  Station station(fs);
  try {
    start_up(station.link);
    FAIL() << "start-up went on over a file system that ignores locks";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 1);
    EXPECT_NE(exit.message.find(cp852("nie blokuje plików")), std::string::npos);
  }
  EXPECT_NE(station.screen.text(17).find(cp852("Dysk bazy nie obsługuje blokad plików!")),
            std::string::npos)
      << station.screen.text(17);
  EXPECT_TRUE(station.processes.calls.empty());  // no cycle: the driver never ran
  // Nothing of the program's own was made there: no exchange file, no settings, no table.
  EXPECT_FALSE(std::filesystem::exists("data_in.txt"));
  EXPECT_FALSE(std::filesystem::exists("rd5471.dbf"));
  EXPECT_FALSE(std::filesystem::exists(kLockCheckFile));
}

TEST(LockSelfTest, StartUpOnSoundLocksLeavesNoScratchFile) {
  test::TempDir dir;
  Station station(platform::real_file_system());
  start_up(station.link);
  station.ctx.areas.close_all();
  EXPECT_TRUE(std::filesystem::exists("data_in.txt"));
  EXPECT_FALSE(std::filesystem::exists(kLockCheckFile));
}

}  // namespace
}  // namespace rd
