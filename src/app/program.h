// One run of the program over its services: start-up, the polling loop until Esc, and the way
// out. However the run ends (Esc, a database that cannot be opened, Quit in the error handler,
// an internal error), the tables still open are closed without asking anyone and the terminal is
// put back exactly once, before the caller prints the closing message.
#pragma once

#include <functional>
#include <string>

#include "core/context.h"

namespace rd {

struct ProgramEnd {
  int code = 0;         // the exit code
  std::string message;  // for the console once the terminal is back (CP852; may be empty)
};

// REQUIRES: the error handler is installed in ctx.
ProgramEnd run_program(Context& ctx, const std::function<void()>& restore_terminal);

}  // namespace rd
