// One run of the program over its services: start-up, the polling loop until Esc, and the way
// out. However the run ends (Esc, a database that cannot be opened, Quit in the error handler,
// an internal error), the tables still open are closed without asking anyone and the terminal is
// put back exactly once, before the caller prints the closing message.
#pragma once

#include <functional>
#include <string>

#include "app/link.h"
#include "core/context.h"

namespace rd {

struct ProgramEnd {
  int code = 0;         // the exit code
  std::string message;  // for the console once the terminal is back (CP852; may be empty)
};

// REQUIRES: the error handler is installed in ctx. `window_idle_limit`: seconds after which a
// window nobody answers closes itself.
ProgramEnd run_program(Context& ctx, const std::function<void()>& restore_terminal,
                       double window_idle_limit = kWindowIdleLimit);

// The idle limit the environment variable RD5471_IDLE_LIMIT asks for: a whole number of seconds
// from 1 to the normal limit shortens it (end-to-end tests cannot wait three minutes); anything
// else, or no variable, keeps the normal limit.
double window_idle_limit_from(const char* text);

}  // namespace rd
