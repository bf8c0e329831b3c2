// The database on a mounted Windows share: the server refuses an open of a file a Windows station
// holds exclusively, and the Linux SMB client hands that sharing violation to open(2) as EBUSY.
// Played here by the real POSIX file system whose open(2) asks a fake server first. Such a refusal
// is a sharing conflict (network-error flag, NET_USE's retries), not an error for the alert.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system_posix.h"
#include "support/fakes.h"
#include "tables/work_areas.h"
#include "wholesale/create_table.h"
#include "wholesale/locks.h"

namespace rd {
namespace {

// The file server: the files other stations hold, each with the errno the client returns for an
// open of it; every other open reaches the local disk.
struct FakeShareServer {
  std::map<std::string, int> held;
  int opens = 0;
  int open(const char* path, int flags, unsigned mode) {
    ++opens;
    auto it = held.find(path);
    if (it != held.end()) {
      errno = it->second;
      return -1;
    }
    return ::open(path, flags, static_cast<mode_t>(mode));
  }
};

class NetworkShare : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TWORZ(ctx, "t,NAME,C,10,0", true, 20));
    ctx.areas.select(3);
  }

  test::TempDir dir;
  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  test::ScriptedProcesses processes;
  FakeShareServer server;
  std::unique_ptr<platform::FileSystem> fs =
      platform::posix_file_system([this](const char* path, int flags, unsigned mode) {
        return server.open(path, flags, mode);
      });
  std::vector<platform::RuntimeError> errors;
  tables::TableEnv env{*fs, clock, [this](const platform::RuntimeError& e) {
                         errors.push_back(e);
                         return platform::ErrorAction::Default;
                       }};
  Context ctx{Services{*fs, clock, keyboard, screen, processes}, env};
};

TEST_F(NetworkShare, AFileBusyOnTheServerIsASharingConflict) {
  // EBUSY: the sharing violation of both the SMB1 and the SMB2/3 client; ETXTBSY: "file busy" as
  // well. EACCES stays an error: it is also a lasting refusal (no permission).
  struct Case {
    int error;
    platform::OpenStatus status;
  } cases[] = {{EBUSY, platform::OpenStatus::SharingConflict},
               {ETXTBSY, platform::OpenStatus::SharingConflict},
               {EACCES, platform::OpenStatus::Error},
               {ENOENT, platform::OpenStatus::NotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    server.held["t.dbf"] = c.error;
    for (platform::Share share : {platform::Share::Shared, platform::Share::Exclusive}) {
      platform::OpenStatus status = platform::OpenStatus::Ok;
      EXPECT_EQ(fs->open("t.dbf", platform::OpenMode::ReadWrite, share, &status), nullptr);
      EXPECT_EQ(status, c.status);
    }
  }
  server.held.clear();
  platform::OpenStatus status = platform::OpenStatus::Error;
  EXPECT_NE(fs->open("t.dbf", platform::OpenMode::ReadWrite, platform::Share::Shared, &status),
            nullptr);
  EXPECT_EQ(status, platform::OpenStatus::Ok);
}

TEST_F(NetworkShare, NetUseRetriesWhileAWindowsStationHoldsTheTableThenOpensIt) {
  server.held["t.dbf"] = EBUSY;
  // Given up after its wait: one attempt a second, the flag raised, no alert.
  env.set_neterr(false);
  const double start = clock.monotonic();
  EXPECT_FALSE(NET_USE(ctx, "t", "t", false, 3));
  EXPECT_DOUBLE_EQ(clock.monotonic() - start, 3.0);
  EXPECT_TRUE(env.neterr());
  EXPECT_EQ(ctx.areas.current(), nullptr);
  EXPECT_TRUE(errors.empty()) << errors.front().message();
  // Waiting without end: the open goes through once the station lets go (after 4.5 s).
  const double free_at = clock.monotonic() + 4.5;
  keys.on_wait = [&](double seconds) {
    if (clock.monotonic() + seconds >= free_at) server.held.clear();
  };
  ASSERT_TRUE(NET_USE(ctx, "t", "t", true, 0));
  ASSERT_NE(ctx.areas.current(), nullptr);
  EXPECT_EQ(ctx.areas.current()->alias(), "T");
  EXPECT_TRUE(errors.empty());
}

TEST_F(NetworkShare, AFileBusyOnTheServerIsNeitherRemovedNorReplaced) {
  ASSERT_TRUE(fs->write_file("u.dbf", "other"));
  server.held["t.dbf"] = EBUSY;
  EXPECT_FALSE(fs->remove("t.dbf"));
  EXPECT_FALSE(fs->rename("u.dbf", "t.dbf"));
  EXPECT_FALSE(fs->rename("t.dbf", "v.dbf"));
  server.held.clear();
  EXPECT_TRUE(fs->exists("t.dbf"));
  EXPECT_TRUE(fs->exists("u.dbf"));
  EXPECT_TRUE(fs->rename("u.dbf", "t.dbf"));
  std::string bytes;
  ASSERT_TRUE(fs->read_file("t.dbf", &bytes));
  EXPECT_EQ(bytes, "other");
  EXPECT_TRUE(fs->remove("t.dbf"));
  EXPECT_FALSE(fs->exists("t.dbf"));
}

}  // namespace
}  // namespace rd
