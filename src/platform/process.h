// Runs an external program (the register driver) without a shell and waits for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rd::platform {

struct ProcessResult {
  bool started = false;  // false: the program could not be found or started
  int exit_code = -1;
  std::string error;  // why it could not be started
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // `command_line` is split at blanks into program and arguments. The program is looked up the
  // way the command interpreter does: the working directory first, then PATH.
  virtual ProcessResult run(std::string_view command_line) = 0;
};

ProcessRunner& real_process_runner();

// Splits a command line at runs of blanks.
std::vector<std::string> split_command_line(std::string_view command_line);

}  // namespace rd::platform
