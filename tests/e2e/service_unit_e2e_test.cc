// The service unit's tmux session, started as the unit's ExecStart and ExecStartPost lines say
// (on a private tmux server, with the built program), and attached from a terminal of 80 x 25:
// the whole screen shows, from the title row to the key row. Skipped without tmux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_driver.h"
#include "support/fakes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The command lines of the unit's `key` entries, as systemd would run them on this machine's
// private server `socket` with `program` in `work`, for the shell (systemd's "\"" means the
// same there), the journal left out.
std::vector<std::string> unit_commands(const std::string& key, const std::string& socket,
                                       const std::string& program, const fsys::path& work) {
  std::ifstream in(std::string(RD_SOURCE_DIR) + "/deploy/rd5471.service");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string command = line.substr(key.size() + 1);
    command = replaced(command, "-L rd5471", "-L " + socket);
    command = replaced(command, "/usr/local/bin/rd5471", program);
    command = replaced(command, "/run/rd5471/", work.string() + "/");
    command = replaced(command, "systemd-cat -t rd5471 ", "");
    command = replaced(command, "$$", "\\$");  // systemd's "$$" is the shell's "\$" here
    out.push_back("cd " + test::TmuxSession::quote(work.string()) + " && " + command +
                  " >/dev/null 2>&1");
  }
  return out;
}

TEST(ServiceUnit, AnAttached80x25TerminalShowsTheWholeScreen) {
  if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  const std::string program = test::built_program("rd5471");
  if (!fsys::exists(program)) GTEST_SKIP() << program << " not built";
  test::TempDir dir;
  const fsys::path work = dir.path() / "work";
  fsys::create_directory(work);
  std::ofstream(work / "firma.dbf") << "";
  const std::string inner = "rd5471-unit-" + std::to_string(getpid());
  const std::string outer = inner + "-client";
  struct Servers {
    std::string inner, outer;
    ~Servers() {
      // The session's shell ignores hang-ups, so the program would outlive its server: it is
      // ended first (this test is about the screen, not the stop).
      const std::string shell =
          test::command_output("tmux -L " + inner + " display-message -p -t rd5471 '#{pane_pid}'");
      if (std::atoi(shell.c_str()) > 0) {
        std::system(("pkill -KILL -P " + std::to_string(std::atoi(shell.c_str()))).c_str());
      }
      std::system(("tmux -L " + outer + " kill-server >/dev/null 2>&1").c_str());
      std::system(("tmux -L " + inner + " kill-server >/dev/null 2>&1").c_str());
    }
  } servers{inner, outer};

  const std::vector<std::string> start = unit_commands("ExecStart", inner, program, work);
  ASSERT_EQ(start.size(), 1u);
  // The starting client waits until the program has ended, as systemd's main process until the
  // program says it is ready: it runs beside the test.
  ASSERT_EQ(std::system((start[0] + " &").c_str()), 0) << start[0];
  ASSERT_TRUE(test::TmuxSession::wait_until(
      [&] {
        return std::system(("tmux -L " + inner + " has-session -t rd5471 2>/dev/null").c_str()) ==
               0;
      },
      15));
  for (const std::string& post : unit_commands("ExecStartPost", inner, program, work)) {
    ASSERT_EQ(std::system(post.c_str()), 0) << post;
  }
  // The client: a terminal of exactly 80 x 25 (a tmux pane without a status line of its own).
  ASSERT_EQ(std::system(("tmux -L " + outer + " -f /dev/null new-session -d -s client -x 80 -y 25" +
                         " \\; set-option -g status off")
                            .c_str()),
            0);
  ASSERT_EQ(std::system(("tmux -L " + outer + " send-keys -t client 'TMUX= tmux -L " + inner +
                         " attach -t rd5471' Enter")
                            .c_str()),
            0);
  std::string screen;
  const bool whole = test::TmuxSession::wait_until(
      [&] {
        screen = test::command_output("tmux -L " + outer + " capture-pane -p -t client");
        return test::TmuxSession::row(screen, 3).rfind("KASA RD-5471", 0) == 0 &&
               test::TmuxSession::row(screen, 24).rfind("Esc-Wyj", 0) == 0;
      },
      15);
  EXPECT_TRUE(whole) << screen;
  EXPECT_EQ(screen.find("za ma"), std::string::npos) << screen;
}

}  // namespace
}  // namespace rd
