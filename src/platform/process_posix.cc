// The process runner on POSIX: the command line is split into program and arguments and the program
// is started directly (no shell, so nothing in the line is interpreted), in the working directory,
// in a process group of its own, and waited for. Ending it sends SIGTERM to the whole group, and
// SIGKILL two seconds later, so a program that started others (a hung driver and its helpers)
// leaves nothing running behind. On Linux it also dies with this program (the parent-death
// signal, SIGKILL): a driver left running by a program that was killed would write the sales file
// after the next start had looked at it, and the next readout would overwrite it unread.
//
// Look-up of the program name, as the Windows command interpreter does it: a name with a "/" is
// used as given; otherwise the working directory is tried first, then each directory of PATH.
//
// The child gets /dev/null as standard input, output and error: it must not read keys from the
// console the program has in raw mode nor draw over its screen. Every other descriptor is closed
// in the child, so it cannot hold on to a table file (and its open-file-description locks) of ours.
//
// Between fork and exec the child makes only async-signal-safe calls; everything it needs (the
// words, the path, the descriptor limit) is made ready before the fork. Why exec failed comes back
// through a pipe closed on exec: end of file there means the program runs.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace rd::platform {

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

// The started program, leader of a process group of its own, so that it can be ended together
// with every process it started.
class PosixProcess : public RunningProcess {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}
  // A program still running when the caller lets go of it is ended, never left behind unwatched.
  ~PosixProcess() override {
    if (!reaped_) end_all();
  }

  bool wait(double seconds) override {
    if (reaped_) return true;
    using std::chrono::duration;
    using std::chrono::steady_clock;
    const steady_clock::time_point until =
        steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(
                                  duration<double>(seconds > 0 ? seconds : 0));
    steady_clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
      if (reap(WNOHANG)) return true;
      const steady_clock::time_point now = steady_clock::now();
      if (now >= until) return false;
      std::this_thread::sleep_for(std::min(pause, until - now));
      pause = std::min<steady_clock::duration>(pause * 2, std::chrono::milliseconds(50));
    }
  }

  void end_all() override {
    if (reaped_) {
      ::kill(-pid_, SIGKILL);  // what it left behind in its group
      return;
    }
    // Asked first, then forced. The leader is waited for without being reaped, so its process
    // group id cannot be given to another process before the group has been killed.
    ::kill(-pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kGraceTime;
    while (!ended_unreaped() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid_, SIGKILL);
    reap(0);
  }

  ProcessResult result() const override { return result_; }

 private:
  static constexpr std::chrono::seconds kGraceTime{2};

  // True once the program has ended; it stays a zombie until reap().
  bool ended_unreaped() {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int rc;
    do {
      rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 || info.si_pid == pid_;
  }

  // Collects the program's end when it has ended (or waits for it, `options` 0).
  bool reap(int options) {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid_, &status, options);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0) return false;
    reaped_ = true;
    if (waited < 0) {
      result_.error = std::string("lost track of the program: ") + std::strerror(errno);
    } else if (WIFEXITED(status)) {
      result_.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result_.signal = WTERMSIG(status);
      result_.exit_code = 128 + result_.signal;
      result_.error = "ended by signal " + std::to_string(result_.signal);
    }
    return true;
  }

  pid_t pid_;
  bool reaped_ = false;
  ProcessResult result_ = started_result();
};

// In the child, after the fork: descriptor `fd` onto /dev/null opened with `flags`.
void null_onto(int fd, int flags) {
  const int null_fd = ::open("/dev/null", flags);
  if (null_fd >= 0 && null_fd != fd) {
    ::dup2(null_fd, fd);
    ::close(null_fd);
  }
}

// In the child: every descriptor from 3 on closed at the exec (the error pipe is closed on exec
// already), up to `highest` when the system cannot do it in one call.
void close_on_exec_from_3(long highest) {
#if defined(__linux__) && defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  for (long fd = 3; fd <= highest; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// The child's side of start(): never returns.
[[noreturn]] void become_program(const std::string& path, char* const* argv, int error_fd,
                                 pid_t parent, long highest_fd) {
  // A process group of its own (group id = its process id), so that it can be ended with
  // everything it started. It reads no terminal, so it needs no place among the terminal's jobs.
  ::setpgid(0, 0);
#ifdef __linux__
  // Dies with this program; a program already gone before this line leaves it to die now.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
#else
  (void)parent;
#endif
  null_onto(0, O_RDONLY);
  null_onto(1, O_WRONLY);
  null_onto(2, O_WRONLY);
  close_on_exec_from_3(highest_fd);
  ::execve(path.c_str(), argv, environ);
  const int why = errno;
  ssize_t written = ::write(error_fd, &why, sizeof why);
  (void)written;
  ::_exit(127);
}

class PosixProcessRunner : public ProcessRunner {
 public:
  std::unique_ptr<RunningProcess> start(std::string_view command_line,
                                        ProcessResult* failure) override {
    std::vector<std::string> words;
    std::string path;
    if (!resolve_command(command_line, find_program, &words, &path, failure)) return nullptr;

    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int error_pipe[2];
    if (::pipe(error_pipe) != 0) {
      failure->error = "cannot start " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    for (int fd : error_pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const pid_t parent = ::getpid();
    const long highest_fd = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    const pid_t pid = ::fork();
    if (pid == 0) become_program(path, argv.data(), error_pipe[1], parent, highest_fd);
    const int fork_error = errno;
    ::close(error_pipe[1]);
    if (pid < 0) {
      ::close(error_pipe[0]);
      failure->error = "cannot start " + path + ": " + std::strerror(fork_error);
      return nullptr;
    }
    // Nothing to read once the exec has succeeded: the pipe closed with it.
    int why = 0;
    ssize_t got;
    do {
      got = ::read(error_pipe[0], &why, sizeof why);
    } while (got < 0 && errno == EINTR);
    ::close(error_pipe[0]);
    if (got == static_cast<ssize_t>(sizeof why)) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      failure->error = "cannot start " + path + ": " + std::strerror(why);
      return nullptr;
    }
    return std::make_unique<PosixProcess>(pid);
  }
};

}  // namespace

ProcessRunner& real_process_runner() {
  static PosixProcessRunner runner;
  return runner;
}

int current_process_id() { return static_cast<int>(getpid()); }

// A process of another user cannot be signalled (EPERM) but runs all the same.
bool process_running(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

std::string machine_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace rd::platform

#endif  // _WIN32
