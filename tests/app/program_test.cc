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

// Only a whole number of seconds up to the normal limit shortens the idle limit of windows; any
// other text keeps the three minutes, so a stray variable never makes windows close sooner than
// asked or never.
TEST(Program, IdleLimitFromTheEnvironment) {
  const struct {
    const char* text;
    double limit;
  } cases[] = {{nullptr, kWindowIdleLimit},
               {"", kWindowIdleLimit},
               {"25", 25},
               {"1", 1},
               {"180", 180},
               {"0", kWindowIdleLimit},
               {"181", kWindowIdleLimit},
               {"-5", kWindowIdleLimit},
               {"2.5", kWindowIdleLimit},
               {"25s", kWindowIdleLimit},
               {"99999999999999999999", kWindowIdleLimit}};
  for (const auto& c : cases) {
    EXPECT_EQ(window_idle_limit_from(c.text), c.limit) << (c.text ? c.text : "(none)");
  }
}

}  // namespace
}  // namespace rd
