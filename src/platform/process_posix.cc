// The process runner on POSIX: the command line is split into program and arguments and the program
// is started directly (no shell, so nothing in the line is interpreted), in the working directory,
// and waited for.
//
// Look-up of the program name, as the Windows command interpreter does it: a name with a "/" is
// used as given; otherwise the working directory is tried first, then each directory of PATH.
//
// The child gets /dev/null as standard input, output and error: it must not read keys from the
// console the program has in raw mode nor draw over its screen. Every other descriptor is closed
// in the child, so it cannot hold on to a table file (and its open-file-description locks) of ours.
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace rd::platform {

std::vector<std::string> split_command_line(std::string_view command_line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command_line.size()) {
    while (i < command_line.size() && (command_line[i] == ' ' || command_line[i] == '\t')) ++i;
    size_t start = i;
    while (i < command_line.size() && command_line[i] != ' ' && command_line[i] != '\t') ++i;
    if (i > start) words.emplace_back(command_line.substr(start, i - start));
  }
  return words;
}

namespace {

// A regular file this process may execute.
bool is_executable_file(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(path.c_str(), X_OK) == 0;
}

bool exists_as_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds the program; on failure `why` says what was wrong.
bool find_program(const std::string& name, std::string* path, std::string* why) {
  if (name.find('/') != std::string::npos) {
    if (is_executable_file(name)) {
      *path = name;
      return true;
    }
    *why = exists_as_file(name) ? "not executable: " + name : "not found: " + name;
    return false;
  }
  std::vector<std::string> candidates{"./" + name};
  const char* env_path = std::getenv("PATH");
  std::string dirs = env_path ? env_path : "";
  size_t start = 0;
  while (!dirs.empty() && start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    candidates.push_back(dir + "/" + name);
    start = end + 1;
  }
  std::string not_executable;
  for (const std::string& candidate : candidates) {
    if (is_executable_file(candidate)) {
      *path = candidate;
      return true;
    }
    if (not_executable.empty() && exists_as_file(candidate)) not_executable = candidate;
  }
  *why = not_executable.empty() ? "program not found in the working directory or on PATH: " + name
                                : "not executable: " + not_executable;
  return false;
}

class PosixProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(std::string_view command_line) override {
    ProcessResult result;
    std::vector<std::string> words = split_command_line(command_line);
    if (words.empty()) {
      result.error = "empty command line";
      return result;
    }
    std::string path;
    if (!find_program(words[0], &path, &result.error)) return result;

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      result.error = "cannot start " + path + ": " + std::strerror(rc);
      return result;
    }
    result.started = true;
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
      result.error = std::string("lost track of the program: ") + std::strerror(errno);
      return result;
    }
    if (WIFEXITED(status)) {
      result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.exit_code = 128 + WTERMSIG(status);
      result.error = std::string("ended by signal ") + std::to_string(WTERMSIG(status));
    }
    return result;
  }
};

}  // namespace

ProcessRunner& real_process_runner() {
  static PosixProcessRunner runner;
  return runner;
}

}  // namespace rd::platform

#endif  // _WIN32
