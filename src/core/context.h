// The context: the platform services, the table environment and its work areas, the settings store
// (the J_ variables), and the little state the whole program shares (the call chain for
// "error.log", the station, the current register as the cycle sets it, the open database).
// Tests build one over fakes.
//
// Invariant: the context holds no layer's working state. A posting run, the activity log, the
// upload's cache and the viewer's choices live with the folders that own them (posting/,
// exchange/, upload/, viewer/) and are handed to the routines that use them; a routine that needs
// only a service takes that service, not the context.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "tables/mem_file.h"
#include "tables/work_areas.h"

namespace rd {

// Thrown to end the program with an exit code (Esc, a database that cannot be opened, Quit in the
// error handler). main() catches it, restores the terminal and exits with the code.
struct ProgramExit {
  ProgramExit() = default;
  ProgramExit(int exit_code, std::string text = {}) : code(exit_code), message(std::move(text)) {}
  int code = 0;
  std::string message;  // printed on the console once the terminal is restored (may be empty)
};

// Every warehouse code, for a register table without PMAG.
inline constexpr const char* kAllWarehouses = "123456789QWERTYUIOPASDFGHJKLZXCVBNM";

struct Services {
  platform::FileSystem& fs;
  platform::Clock& clock;
  platform::Keyboard& keyboard;
  platform::Screen& screen;
  platform::ProcessRunner& processes;
};

class Context {
 public:
  Context(const Services& services, tables::TableEnv& table_env)
      : fs(services.fs),
        clock(services.clock),
        keyboard(services.keyboard),
        screen(services.screen),
        processes(services.processes),
        table_env(table_env),
        areas(table_env) {}
  // The tables still open are closed first, quietly, while everything an error handler reads is
  // still alive (the members below are destroyed before the work areas).
  ~Context() {
    tables::QuietErrors quiet(table_env);
    areas.close_all();
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  platform::FileSystem& fs;
  platform::Clock& clock;
  platform::Keyboard& keyboard;
  platform::Screen& screen;
  platform::ProcessRunner& processes;
  tables::TableEnv& table_env;
  tables::WorkAreas areas;

  // The settings (J_ variables) and any other memory variable restored from a memory file.
  tables::VariableStore settings;

  // --- core: the call chain for error.log ("Called from ...") -------------------------------
  std::vector<std::string> call_chain;

  // --- app: error alerts nobody answers (error_handler.cc) ----------------------------------
  struct UnansweredAlerts {
    double series_start = -1;  // monotonic time of the first alert of the series; -1: none
    double last_retry = -1;    // when the last one was answered with Retry; -1: none
    bool stop_noted = false;   // the error log says the link has stopped
  } unanswered_alerts;

  // --- the station ---------------------------------------------------------------------------
  int STACJA = 20;  // the station's number (work-copy names, table creation)

  // --- the current register, as the cycle sets it (start values as at start-up) --------------
  std::string NR_KASY = "01";               // its number (PKASA)
  std::string OPIS = std::string(28, ' ');  // its description (POPIS)
  double PORT = 1;                          // its COM port (PPORT)
  double PREDKOSC = 9600;                   // its line speed (PPREDKOSC)
  std::string PS_MAG = " ";                 // the warehouses it sells from (PMAG)

  // --- the open database, as INIT_DBF opens it -------------------------------------------------
  std::string HH;          // period directory; no value until the database is opened
  bool JEST_KOD13 = true;  // "has KOD13": the stock table has the article-code field
  // The message INIT_DBF showed when it could not open the database (empty when it could).
  std::string database_failure;
};

// Marks a routine on the call chain for as long as it runs.
class Routine {
 public:
  Routine(Context& ctx, const char* name) : ctx_(ctx) { ctx_.call_chain.emplace_back(name); }
  ~Routine() { ctx_.call_chain.pop_back(); }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

 private:
  Context& ctx_;
};

}  // namespace rd
