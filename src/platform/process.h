// Runs an external program (the register driver) without a shell and waits for it, with or
// without a time limit.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace rd::platform {

struct ProcessResult {
  bool started = false;  // false: the program could not be found or started
  int exit_code = -1;
  int signal = 0;          // the signal that ended the program (POSIX); 0 when it ended itself
  bool timed_out = false;  // still running at its time limit: it and its children were ended
  std::string error;       // why it could not be started, or how it ended when not by itself
};

// A program that has been started and not yet waited for to its end.
class RunningProcess {
 public:
  virtual ~RunningProcess() = default;
  // Waits at most `seconds` for the program to end; true once it has ended.
  virtual bool wait(double seconds) = 0;
  // Ends the program and every process it started (on POSIX its process group, on Windows its
  // job), and waits until the program itself is gone.
  virtual void end_all() = 0;
  // How the program ended; meaningful once wait() returned true or end_all() returned.
  virtual ProcessResult result() const = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // `command_line` is split at blanks into program and arguments. The program is looked up the
  // way the command interpreter does: the working directory first, then PATH. Null, with the
  // reason in `failure` (started false), when it could not be found or started.
  virtual std::unique_ptr<RunningProcess> start(std::string_view command_line,
                                                ProcessResult* failure) = 0;

  // Starts the program and waits until it ends.
  ProcessResult run(std::string_view command_line);
  // Starts the program and waits at most `limit_seconds` (measured on `clock`) for it to end.
  // Past the limit the program and everything it started are ended: timed_out is set.
  ProcessResult run(std::string_view command_line, Clock& clock, double limit_seconds);
};

ProcessRunner& real_process_runner();

// The process id of this program.
int current_process_id();
// True when a process with the id `pid` (> 0) is running on this machine (one of another user
// included).
bool process_running(int pid);
// The name of this machine (empty when it cannot be told).
std::string machine_name();

// Splits a command line at runs of blanks.
std::vector<std::string> split_command_line(std::string_view command_line);

// For the system backends. The result of a program just started (started, nothing else known).
ProcessResult started_result();
// How a backend finds a program file: its path, or false with the reason in `why`.
using ProgramFinder = bool (*)(const std::string& name, std::string* path, std::string* why);
// Splits the command line and finds its program with `find`: the words (program first) and the
// program's path, or false with the reason in failure->error.
bool resolve_command(std::string_view command_line, ProgramFinder find,
                     std::vector<std::string>* words, std::string* path, ProcessResult* failure);

}  // namespace rd::platform
