// The general error handler: every run-time error that no routine handles (the table layer's
// errors above all) comes here at the failing operation. A division by zero gives 0 without a
// word. Anything else shows the alert box
//   "Error " + subsystem + "/" + code + "  " + description + ": " + file or operation
// with the choices Quit, Retry (when the operation can be repeated) and Default (when it can
// fail quietly). Quit writes "error.log" in the working directory (the message and the chain of
// calling routines) and ends the program with exit code 1: ProgramExit{1, report}, which main()
// catches, restores the terminal, prints the report and exits.
#pragma once

#include <string>

#include "core/context.h"
#include "platform/arithmetic.h"
#include "platform/file_error.h"
#include "platform/file_name_clash.h"
#include "platform/runtime_error.h"

namespace rd {

// The report of an error that ended the program, in the working directory.
inline constexpr const char* kErrorReportFile = "error.log";

// Asks the operator; returns Retry or Default, or throws ProgramExit{1} after Quit.
platform::ErrorAction general_error_handler(Context& ctx, const platform::RuntimeError& error);

// Makes general_error_handler the table layer's error hook for this context.
void install_error_handler(Context& ctx);

// The text of "error.log": the message, then "Called from <routine>" for each routine on the call
// chain, innermost first; CR LF line ends.
std::string error_report(const Context& ctx, const platform::RuntimeError& error);

// Writes `report` into "error.log" through `fs`; returns what the console is to show: the report,
// followed by a line saying "error.log" was not written, and why, when it was not.
std::string saved_error_report(platform::FileSystem& fs, const std::string& report);

// The text of "error.log" and of the console when a name matched two files that differ only in
// case (the program stops: it cannot tell which one the wholesale program uses).
std::string name_clash_report(const platform::FileNameClash& clash);

// Division as the system does it: a zero divisor gives 0.
using platform::divide;

// Repeats `operation` until it succeeds or the operator stops asking for Retry; a failure is
// reported through the table layer's hook as `error`, with the reason the file system kept.
// REQUIRES: `operation` fails only when a call on ctx.fs fails. True when it succeeded.
template <typename F>
bool with_error_handler(Context& ctx, platform::RuntimeError error, F operation) {
  for (;;) {
    if (operation()) return true;
    error.can_retry = true;
    error.cause = platform::file_error_text(ctx.fs.last_error());
    if (ctx.table_env.raise(error) != platform::ErrorAction::Retry) return false;
  }
}

}  // namespace rd
