// A shrink and a grow of the terminal that both come between two drawings (as during one cycle,
// while a driver runs): the next drawing sends the whole screen again, cleared first, and not
// only the cells that changed, since the terminal may have cut rows 23-24 and wrapped the log.
// A child process draws into a pseudo-terminal; the parent reads what reaches it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/console/terminal.h"

namespace rd::platform {
namespace {

void set_size(int fd, int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(fd, TIOCSWINSZ, &ws);
}

const char* const kLegend = "ALT+P-Parametry";

// The child: takes over the pseudo-terminal `slave`, draws the log, the line of row 23 and the
// legend, says so on `ready`, waits for `go`, is made 80 x 23 and 80 x 25 again with no drawing
// in between, then adds one log line.
[[noreturn]] void draw_shrink_and_grow(int slave, int ready, int go) {
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  std::string error;
  auto terminal = Terminal::open(&error);
  if (!terminal) _exit(3);
  Screen screen;
  screen.set_backend(terminal.get());
  screen.say(6, 0, "10:00:00 odebrano SD 1");
  screen.say(23, 0, std::string(80, '\xC4'));
  screen.say(24, 0, "Esc-Wyjscie  ");
  screen.say(24, 13, kLegend);
  screen.flush();
  char byte = 'r';
  if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1) _exit(4);
  set_size(STDOUT_FILENO, 23, 80);
  raise(SIGWINCH);
  set_size(STDOUT_FILENO, 25, 80);
  raise(SIGWINCH);
  screen.say(7, 0, "10:00:20 odebrano SD 2");
  screen.flush();
  terminal->restore();
  _exit(0);
}

// Reads what the terminal shows from `master` until `stop` is readable (or the child is gone),
// then what the pseudo-terminal still passes on (it hands the bytes over a little later).
std::string read_until(int master, int stop) {
  std::string out;
  bool stopped = false;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {stopped ? -1 : stop, POLLIN, 0}};
    if (poll(fds, 2, stopped ? 300 : 5000) <= 0) return out;
    if (fds[0].revents & POLLIN) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      return out;
    } else if (fds[1].revents) {
      stopped = true;
    }
  }
}

TEST(TerminalResize, ShrinkAndGrowBetweenTwoDrawingsRedrawTheWholeScreen) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  set_size(master, 25, 80);
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) draw_shrink_and_grow(slave, ready[1], go[0]);
  close(slave);
  close(ready[1]);
  const std::string first = read_until(master, ready[0]);
  char byte = 'g';
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  close(go[1]);
  // The child's end closes `ready` too: read until the pseudo-terminal has nothing more.
  std::string after;
  for (std::string part; !(part = read_until(master, -1)).empty();) after += part;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  close(ready[0]);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_NE(first.find(kLegend), std::string::npos);
  // After the resizes: cleared, then rows 23 and 24 and the old log line drawn again.
  const size_t cleared = after.find("\x1b[2J");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_NE(after.find("\x1b[24;1H", cleared), std::string::npos);  // row 23
  EXPECT_NE(after.find("\x1b[25;1H", cleared), std::string::npos);  // row 24
  EXPECT_NE(after.find(kLegend, cleared), std::string::npos);
  EXPECT_NE(after.find("odebrano SD 1", cleared), std::string::npos);
  EXPECT_NE(after.find("odebrano SD 2", cleared), std::string::npos);
}

}  // namespace
}  // namespace rd::platform
