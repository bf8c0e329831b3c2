// The program's entry point: the database-root check, the real services, start-up, then the
// polling loop until Esc. Command-line arguments are not read.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/context.h"
#include "app/database_root.h"
#include "app/error_handler.h"
#include "app/polling_loop.h"
#include "app/startup.h"
#include "app/wiring.h"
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
  // Started outside a wholesale database it says so before any file is made or the screen taken.
  const std::string not_root = rd::not_database_root(platform::real_file_system());
  if (!not_root.empty()) {
    std::fputs(platform::utf8_from_cp852(not_root).c_str(), stderr);
    return 1;
  }
  std::string error;
  std::unique_ptr<platform::Terminal> terminal = platform::Terminal::open(&error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  platform::Clock& clock = platform::real_clock();
  platform::FileSystem& fs = platform::real_file_system();
  platform::Screen screen;
  screen.set_backend(terminal.get());
  platform::Keyboard keyboard(*terminal, clock);
  rd::tables::TableEnv table_env(fs, clock, {});
  rd::Context ctx(rd::Services{fs, clock, keyboard, screen, platform::real_process_runner()},
                  table_env);
  rd::install_error_handler(ctx);
  rd::wire_routines(ctx);

  int code = 0;
  std::string message;
  try {
    rd::start_up(ctx);
    rd::polling_loop(ctx);
  } catch (const rd::ProgramExit& exit) {
    code = exit.code;
    message = exit.message;
  } catch (const platform::FileNameClash& clash) {
    code = 1;
    message = rd::name_clash_report(clash);
    platform::given_name_file_system().write_file(rd::kErrorLogFile, message);
  } catch (const std::exception& e) {
    code = 1;
    message = std::string("Internal error: ") + e.what() + "\n";
  }
  terminal->restore();
  if (!message.empty()) std::fputs(platform::utf8_from_cp852(message).c_str(), stderr);
  return code;
}
