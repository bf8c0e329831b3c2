// Running a command line of a test through the shell and reading what it printed. The command
// lines are the tests' own (built programs, fixed arguments, quoted temporary paths), never
// outside input.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <string>

namespace rd::test {

struct CommandOutput {
  std::string out;  // the standard output (with " 2>&1" in the command, the errors too)
  int status = -1;  // the shell's wait status (as std::system gives it), -1 when it never ran
  // The exit code when the command ended by itself, else -1.
  int exit_code() const {
#ifdef _WIN32
    return status;
#else
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  }
};

// Runs `command` with `sh -c` and reads its standard output to the end.
inline CommandOutput run_command_line(const std::string& command) {
  CommandOutput r;
#ifdef _WIN32
  FILE* p = _popen(command.c_str(), "r");
#else
  FILE* p = popen(command.c_str(), "r");
#endif
  if (!p) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
#ifdef _WIN32
  r.status = _pclose(p);
#else
  r.status = pclose(p);
#endif
  return r;
}

// The standard output of `command` alone.
inline std::string command_output(const std::string& command) {
  return run_command_line(command).out;
}

}  // namespace rd::test
