// A small driver for end-to-end tests of real programs in a real terminal: tmux, 80 x 25, on a
// private server socket. Start a program in a directory, send keys, capture the pane (text, or
// text with colours), wait for a text with a timeout, and read the exit code and the terminal
// settings left behind once the program has ended.
//
//   TmuxSession s;
//   ASSERT_TRUE(s.start(dir, {"/path/to/build/rd5471"}));
//   ASSERT_TRUE(s.wait_for("KASA RD-5471", 5));
//   s.send_keys({"Escape"});
//   ASSERT_TRUE(s.wait_exit(5));
//   EXPECT_EQ(s.exit_code(), 0);
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/command_output.h"

namespace rd::test {

class TmuxSession {
 public:
  static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  TmuxSession() {
    static int counter = 0;
    socket_ = "rd5471-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts `argv` in `dir` in a new 80 x 25 session. After the program ends, its exit code and
  // `stty -a` are written into files in `dir` and the pane stays open. The terminal modes are
  // written aside and renamed, so a reader that sees ".e2e-stty" sees all of it.
  bool start(const std::filesystem::path& dir, const std::vector<std::string>& argv) {
    dir_ = dir;
    std::string command;
    for (const std::string& a : argv) command += quote(a) + " ";
    const std::string script =
        "cd " + quote(dir.string()) + " && " + command +
        "; echo $? > .e2e-exit; stty -a > .e2e-stty.part; mv .e2e-stty.part .e2e-stty; " +
        "echo E2E-DONE; sleep 600";
    return tmux("new-session -d -x 80 -y 25 -s main " + quote("sh -c " + quote(script))) == 0;
  }

  // Keys in tmux's send-keys names ("Escape", "F8", "M-p", "Enter") or literal text.
  bool send_keys(const std::vector<std::string>& keys) {
    std::string args;
    for (const std::string& k : keys) args += " " + quote(k);
    return tmux("send-keys -t main" + args) == 0;
  }

  // Makes the window (and its one pane) `cols` x `rows`, as a user dragging its edge.
  bool resize(int cols, int rows) {
    return tmux("resize-window -t main -x " + std::to_string(cols) + " -y " +
                std::to_string(rows)) == 0;
  }

  // The pane's text, rows separated by "\n" (trailing blanks cut by tmux).
  std::string capture() { return output("capture-pane -p -t main"); }
  // The pane with the SGR escape sequences of its colours.
  std::string capture_with_colours() { return output("capture-pane -p -e -t main"); }
  // Row `row` (0-based) of a capture.
  static std::string row(const std::string& capture, int row) {
    std::istringstream in(capture);
    std::string line;
    for (int i = 0; i <= row && std::getline(in, line); ++i) {
      if (i == row) return line;
    }
    return "";
  }

  // Waits until `done()` holds, checking every 100 ms, at most `seconds`; false when it never did.
  // Every wait of the end-to-end tests goes through here: they wait for what the screen or a file
  // shows, never for a fixed time.
  template <typename F>
  static bool wait_until(F done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // Waits until the pane shows `text`, at most `seconds`.
  bool wait_for(const std::string& text, double seconds) {
    return wait_until([&] { return capture().find(text) != std::string::npos; }, seconds);
  }
  // Waits until the pane no longer shows `text`, at most `seconds`.
  bool wait_gone(const std::string& text, double seconds) {
    return wait_until([&] { return capture().find(text) == std::string::npos; }, seconds);
  }
  // Waits until the pane, colours included, has stopped changing: two captures 100 ms apart
  // alike. A screen being drawn or a highlight being moved is over then.
  bool wait_still(double seconds) {
    std::string last = capture_with_colours();
    return wait_until(
        [&] {
          const std::string now = capture_with_colours();
          return std::exchange(last, now) == now;
        },
        seconds);
  }
  // Waits until the program has ended.
  bool wait_exit(double seconds) {
    return wait_until([&] { return std::filesystem::exists(dir_ / ".e2e-stty"); }, seconds);
  }
  int exit_code() { return std::atoi(read(".e2e-exit").c_str()); }
  // Sends `signal` (a kill(1) name: "TERM") to the program the session runs, as a service
  // manager would.
  bool signal_program(const std::string& signal) {
    const std::string shell = output("display-message -p -t main '#{pane_pid}'");
    const int pid = std::atoi(shell.c_str());
    return pid > 0 && std::system(("pkill -" + signal + " -P " + std::to_string(pid)).c_str()) == 0;
  }
  std::string stty_after() { return read(".e2e-stty"); }

  static std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

 private:
  int tmux(const std::string& args) {
    return std::system(("tmux -L " + socket_ + " " + args + " >/dev/null 2>&1").c_str());
  }
  std::string output(const std::string& args) {
    return command_output("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string read(const char* name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string socket_;
  std::filesystem::path dir_;
};

}  // namespace rd::test
