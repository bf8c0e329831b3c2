// Waiting for a started program, with and without a time limit, the same on every system.
#include "platform/process.h"

#include <algorithm>

namespace rd::platform {

namespace {

// How long one wait lasts before the limit is looked at again.
constexpr double kWaitSlice = 1.0;

}  // namespace

// Quotes get no special treatment: `drv "a b"` gives the three words `drv`, `"a` and `b"`. An
// empty or all-blank line gives an empty list.
std::vector<std::string> split_command_line(std::string_view command_line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command_line.size()) {
    while (i < command_line.size() && (command_line[i] == ' ' || command_line[i] == '\t')) ++i;
    size_t start = i;
    while (i < command_line.size() && command_line[i] != ' ' && command_line[i] != '\t') ++i;
    // After trailing blanks the scan for a word does not move, so no empty word is added.
    if (i > start) words.emplace_back(command_line.substr(start, i - start));
  }
  return words;
}

ProcessResult started_result() {
  ProcessResult r;
  r.started = true;
  return r;
}

// Clears `failure` first, so a reused one carries no old error into this start.
bool resolve_command(std::string_view command_line, ProgramFinder find,
                     std::vector<std::string>* words, std::string* path, ProcessResult* failure) {
  *failure = ProcessResult{};
  *words = split_command_line(command_line);
  // Without a first word, words[0] below would be out of range.
  if (words->empty()) {
    failure->error = "empty command line";
    return false;
  }
  return find((*words)[0], path, &failure->error);
}

ProcessResult ProcessRunner::run(std::string_view command_line) {
  ProcessResult failure;
  std::unique_ptr<RunningProcess> process = start(command_line, &failure);
  if (!process) return failure;
  // False means only that this hour ran out, so the wait starts over.
  while (!process->wait(3600)) {
  }
  return process->result();
}

ProcessResult ProcessRunner::run(std::string_view command_line, Clock& clock,
                                 double limit_seconds) {
  ProcessResult failure;
  std::unique_ptr<RunningProcess> process = start(command_line, &failure);
  if (!process) return failure;
  const double until = clock.monotonic() + limit_seconds;
  for (;;) {
    // Worked out afresh for each slice: a limit of 2.5 gives waits of about 1, 1 and 0.5 seconds.
    const double left = until - clock.monotonic();
    if (left <= 0) break;
    if (process->wait(std::min(left, kWaitSlice))) return process->result();
  }
  if (process->wait(0)) return process->result();  // it ended just now, by itself
  process->end_all();
  ProcessResult result = process->result();
  result.timed_out = true;
  // Replaces the backend's error text but keeps its exit code and signal. The cast drops
  // fractions: 2.5 is reported as 2 s.
  result.error = "still running after " + std::to_string(static_cast<long long>(limit_seconds)) +
                 " s, ended with everything it started";
  return result;
}

}  // namespace rd::platform
