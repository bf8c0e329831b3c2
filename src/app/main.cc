// The program's entry point: the database-root check, the claim of the working directory (one copy
// per directory), the real services, start-up, then the polling loop until Esc. Command-line
// arguments are not read; RD5471_IDLE_LIMIT may shorten the idle limit of windows (program.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/database_root.h"
#include "app/error_handler.h"
#include "app/instance_guard.h"
#include "app/program.h"
#include "core/context.h"
#include "platform/clock.h"
#include "platform/console/screen.h"
#include "platform/console/terminal.h"
#include "platform/cp852.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "tables/work_areas.h"

int main() {
  namespace platform = rd::platform;
  platform::FileSystem& fs = platform::real_file_system();
  // Started outside a wholesale database it says so before any file is made or the screen taken.
  const std::string not_root = rd::not_database_root(fs);
  if (!not_root.empty()) {
    std::fputs(platform::utf8_from_cp852(not_root).c_str(), stderr);
    return 1;
  }
  std::string error;
  // Before anything else, the terminal and every file included: a second copy leaves all as is.
  const std::unique_ptr<platform::File> claim = rd::claim_working_directory(fs, &error);
  if (!claim) {
    std::fputs(platform::utf8_from_cp852(error).c_str(), stderr);
    return 1;
  }
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::open(&error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  platform::Clock& clock = platform::real_clock();
  platform::Screen screen;
  screen.set_backend(terminal.get());
  platform::Keyboard keyboard(*terminal, clock);
  rd::tables::TableEnv table_env(fs, clock, {});
  rd::Context ctx(rd::Services{fs, clock, keyboard, screen, platform::real_process_runner()},
                  table_env);
  rd::install_error_handler(ctx);

  const rd::ProgramEnd end = rd::run_program(
      ctx, [&terminal] { terminal->restore(); },
      rd::window_idle_limit_from(std::getenv("RD5471_IDLE_LIMIT")));
  if (!end.message.empty()) std::fputs(platform::utf8_from_cp852(end.message).c_str(), stderr);
  return end.code;
}
