// The way out of a run: a write that fails while the register table is closed, answered with
// Quit, ends the program with exit code 1, one alert, "error.log" written once, the tables closed
// without asking again and the terminal put back once.
#include "app/program.h"

#include <gtest/gtest.h>

#include "app/error_handler.h"
#include "platform/keyboard.h"
#include "support/fakes.h"
#include "support/fault_fs.h"

namespace rd {
namespace {

namespace key = platform::key;

TEST(Program, QuitAfterAFailingWriteEndsWithOneErrorLogAndTheTerminalRestored) {
  test::TempDir dir;
  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  test::ScriptedProcesses processes;
  test::FaultFileSystem fs{platform::real_file_system()};
  tables::TableEnv env{fs, clock, {}};
  std::string report;
  int restored = 0, alerts = 0;
  {
    Context ctx{Services{fs, clock, keyboard, screen, processes}, env};
    install_error_handler(ctx);
    // Start-up leaves the new register table open (exclusively, with its rows not yet finished
    // on disk). From the first pass of the loop on, the disk refuses every write to it: Alt+P
    // closes it to open it again, and its flush fails.
    keys.on_wait = [&](double seconds) {
      if (seconds == 0.1) fs.fail_file("rd5471.dbf");
      for (int row = 0; row < platform::kRows; ++row) {
        if (screen.text(row).find("Write error") != std::string::npos) {
          ++alerts;
          break;
        }
      }
    };
    const double now = clock.monotonic();
    keys.push(key::kAltP, now + 1);
    keys.push('q', now + 2);
    keys.push('q', now + 3);  // a second alert would take it
    const ProgramEnd end = run_program(ctx, [&] { ++restored; });
    EXPECT_EQ(end.code, 1);
    report = end.message;
    EXPECT_EQ(restored, 1);
  }  // the context goes: nothing more is asked
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(alerts, 1);
  EXPECT_FALSE(keys.empty());  // the second 'q' was never needed
  std::string log;
  ASSERT_TRUE(fs.read_file("error.log", &log));
  EXPECT_EQ(log, report);
  EXPECT_EQ(log.rfind("Error TABLES/1011  Write error: ", 0), 0u) << log;
  EXPECT_NE(log.find("rd5471"), std::string::npos) << log;
  EXPECT_NE(log.find("Called from PAR_KORTO\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace rd
