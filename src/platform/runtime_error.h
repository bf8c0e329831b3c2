// The general run-time error hook: every failure of the table layer (and other run-time errors no
// routine handles) is reported here at the failing operation. The hook decides what happens next.
#pragma once

#include <functional>
#include <string>

namespace rd::platform {

enum class ErrorAction { Retry, Default, Quit };

struct RuntimeError {
  std::string subsystem;    // "TABLES", "TERM", ...
  int code = 0;             // subsystem code, e.g. 1012
  std::string description;  // "Corruption detected", "Lock required", "Data width error", ...
  std::string operation;    // the file name or operation the error is about
  std::string cause;        // why, in the operator's words (file_error.h); empty when not known
  bool can_retry = false;   // "Retry" offered
  bool can_default = true;  // "Default" offered (the operation fails quietly)

  // "Error " + subsystem + "/" + code + two blanks + description + ": " + operation, then " - " +
  // cause when the cause is known
  std::string message() const;
};

// Returns what to do. Retry repeats the operation, Default makes it fail quietly. Quit is handled
// by the hook itself in the program (error.log, exit 1); a hook that returns Quit to the caller
// (tests) makes the operation fail quietly as Default would.
using ErrorHook = std::function<ErrorAction(const RuntimeError&)>;

}  // namespace rd::platform
