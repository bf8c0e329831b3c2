// Resource bounds of the unattended program: many cycles of the polling loop on the fake clock
// with every routine wired in (readout through the register simulator in its lively mode, posting,
// article build and send) over a sample database. After a few warm-up cycles the number of open
// descriptors and of byte-range locks on the database's files must not grow. 200 cycles by default,
// 1,000 with RD_LONG_TESTS=1.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/link.h"
#include "app/polling_loop.h"
#include "app/startup.h"
#include "proof/proof_support.h"
#include "support/fakes.h"
#include "tables/work_areas.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

int open_descriptors() {
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(d);
  return count - 1;  // the directory stream's own descriptor
}

int cycles_to_run() {
  const char* flag = std::getenv("RD_LONG_TESTS");
  return flag && std::string(flag) == "1" ? 1000 : 200;
}

TEST(ResourceBounds, ManyCyclesLeakNoDescriptorAndNoLock) {
  test::TempDir dir;
  const std::string make_db = test::built_program("rd5471-sampledb") +
                              " . --articles 60 --period 05/24 --seed 7 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make_db.c_str()), 0) << make_db;
  {
    std::ofstream control("kortosim.txt");
    control << "mode lively\nseed 3\nlively-sales 3\n";
  }

  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  test::ScriptedProcesses processes;
  // The driver's part: the simulator run with the program's command line.
  const std::string simulator = test::built_program("kortodrv-sim");
  processes.action = [&](const std::string& command_line) {
    return test::run_simulator(simulator, command_line);
  };
  std::vector<std::string> table_errors;
  tables::TableEnv env{platform::real_file_system(), clock, [&](const platform::RuntimeError& e) {
                         table_errors.push_back(e.message());
                         return platform::ErrorAction::Default;
                       }};
  Context ctx{Services{platform::real_file_system(), clock, keyboard, screen, processes}, env};
  Link link{ctx};
  start_up(link);

  const int cycles = cycles_to_run();
  const int warm_up = 5;
  int fds_after_warm_up = -1, locks_after_warm_up = -1;
  int runs_at_warm_up = 0;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    // Up to the next due cycle and through it (passes of at most 0.1 s of fake time each).
    const double until = clock.monotonic() + kCyclePeriod + 1;
    while (clock.monotonic() < until) ASSERT_TRUE(poll_once(link));
    if (cycle == warm_up) {
      fds_after_warm_up = open_descriptors();
      locks_after_warm_up = test::held_locks(dir.path());
      runs_at_warm_up = static_cast<int>(processes.calls.size());
    }
  }
  const int fds = open_descriptors();
  const int locks = test::held_locks(dir.path());
  // The cycles did run: the driver was started in each of them.
  EXPECT_GE(static_cast<int>(processes.calls.size()) - runs_at_warm_up, cycles - warm_up);
  // Sales were handed over and posted: the simulator's record of sold lines is not empty.
  EXPECT_GT(fsys::file_size("kortosim_cp1_sold.txt"), 0u);
  EXPECT_LE(fds, fds_after_warm_up) << "descriptors grew over " << cycles << " cycles";
  EXPECT_LE(locks, locks_after_warm_up) << "locks grew over " << cycles << " cycles";
  std::printf("%d cycles: %d descriptors, %d locks held (after warm-up %d, %d); %zu table errors\n",
              cycles, fds, locks, fds_after_warm_up, locks_after_warm_up, table_errors.size());
  ctx.areas.close_all();
}

}  // namespace
}  // namespace rd
