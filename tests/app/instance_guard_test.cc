// The claim of the working directory: the first claim holds it, every further one (another copy
// of the program, or a second handle) is refused with its message until the holder lets go, and
// a lock file that cannot be made refuses the start with a message of its own.
#include "app/instance_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cp852.h"
#include "support/fakes.h"

namespace rd {
namespace {

TEST(InstanceGuard, OneHolderAtATimeAndTheRefusalChangesNothing) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::real_file_system();
  std::string message;
  auto first = claim_working_directory(fs, &message);
  ASSERT_TRUE(first);
  EXPECT_TRUE(message.empty());
  const auto written = std::filesystem::last_write_time(kInstanceLockFile);

  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(claim_working_directory(fs, &message));
    EXPECT_NE(message.find(cp852("już pracuje w tym katalogu")), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
  }
  EXPECT_FALSE(fs.remove(kInstanceLockFile));  // nor can the held file be erased under the holder
  EXPECT_EQ(std::filesystem::file_size(kInstanceLockFile), 0u);
  EXPECT_EQ(std::filesystem::last_write_time(kInstanceLockFile), written);

  first.reset();  // the program ended
  message.clear();
  EXPECT_TRUE(claim_working_directory(fs, &message));
  EXPECT_TRUE(message.empty());
}

TEST(InstanceGuard, ALockFileThatCannotBeMadeRefusesTheStartWithItsReason) {
  test::TempDir dir;
  std::filesystem::create_directory(kInstanceLockFile);  // a directory in the way of the file
  std::string message;
  EXPECT_FALSE(claim_working_directory(platform::real_file_system(), &message));
  EXPECT_NE(message.find(cp852("Nie można założyć pliku 5471.lck")), std::string::npos) << message;
}

}  // namespace
}  // namespace rd
