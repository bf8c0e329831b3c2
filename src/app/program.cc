// The run and its way out.
#include "app/program.h"

#include <exception>

#include "app/error_handler.h"
#include "app/polling_loop.h"
#include "app/startup.h"
#include "platform/file_system.h"

namespace rd {

double window_idle_limit_from(const char* text) {
  if (text == nullptr || *text == '\0') return kWindowIdleLimit;
  int seconds = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || seconds > static_cast<int>(kWindowIdleLimit)) {
      return kWindowIdleLimit;
    }
    seconds = seconds * 10 + (*c - '0');
  }
  return seconds >= 1 && seconds <= kWindowIdleLimit ? seconds : kWindowIdleLimit;
}

ProgramEnd run_program(Context& ctx, const std::function<void()>& restore_terminal,
                       double window_idle_limit) {
  ProgramEnd end;
  try {
    Link link(ctx);
    link.window_idle_limit = window_idle_limit;
    start_up(link);
    polling_loop(link);
  } catch (const ProgramExit& exit) {
    end.code = exit.code;
    end.message = exit.message;
  } catch (const platform::FileNameClash& clash) {
    end.code = 1;
    end.message = saved_error_report(platform::given_name_file_system(), name_clash_report(clash));
  } catch (const std::exception& e) {
    end.code = 1;
    end.message = std::string("Internal error: ") + e.what() + "\n";
  }
  // A run ended in the middle of a cycle leaves tables open. Closing them asks nobody: an error
  // while flushing them now is left to the checks of the next start.
  ctx.table_env.set_quiet(true);
  ctx.areas.close_all();
  if (restore_terminal) restore_terminal();
  return end;
}

}  // namespace rd
