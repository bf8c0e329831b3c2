// The terminal console end to end: a child copy of this test program takes over a tmux pane of
// 80 x 25, draws, reads keys sent through tmux, and must leave the terminal as it found it, also
// when killed. Skipped when tmux is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/console/terminal.h"
#include "platform/cp852.h"
#include "support/command_output.h"
#include "support/fakes.h"

namespace rd::platform {
namespace {

TEST(TerminalSize, MessageOnlyBelow80x25) {
  EXPECT_EQ(terminal_size_message(25, 80), "");
  EXPECT_EQ(terminal_size_message(50, 132), "");
  EXPECT_NE(terminal_size_message(24, 80).find("80 x 25"), std::string::npos);
  EXPECT_NE(terminal_size_message(25, 79).find("79 x 25"), std::string::npos);
}

// The child of the end-to-end tests, run inside the tmux pane by a copy of this program that the
// parent starts with RD_TERMINAL_CHILD set to a file for the key codes it reads: takes over the
// terminal, draws, writes its process id and the terminal settings beside that file, echoes the
// codes of the keys it reads until Esc (or ten seconds), and ends the process.
[[noreturn]] void draw_and_echo_keys(const std::string& out_path) {
  std::string error;
  auto terminal = Terminal::open(&error);
  if (!terminal) {
    std::fputs(error.c_str(), stderr);
    std::exit(3);
  }
  Screen screen;
  screen.set_backend(terminal.get());
  screen.put(3, 0, cp852("Zażółć gęślą jaźń"), parse_colour("W+/B"));
  screen.box(5, 10, 7, 30, kDoubleBox, parse_colour("W/N"));
  screen.put(24, 79, "#", kDefaultAttr);  // the last cell must not scroll the screen
  screen.flush();
  Keyboard keyboard(*terminal, real_clock());
  std::ofstream(out_path + ".pid") << getpid();
  // The settings while the terminal is ours, for the parent to look at.
  if (std::system(("stty -a > " + out_path + ".raw").c_str()) != 0) std::exit(4);
  std::ofstream out(out_path);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int k = keyboard.inkey(0.1);
    if (k == 0) continue;
    out << k << ' ' << std::flush;
    screen.put(10, 0, "key " + std::to_string(k) + "   ", kDefaultAttr);
    screen.flush();
    if (k == key::kEsc) break;
  }
  std::exit(0);
}

// Becomes the child before any test runs when RD_TERMINAL_CHILD is set; otherwise does nothing.
class TerminalChild : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* out_path = std::getenv("RD_TERMINAL_CHILD")) draw_and_echo_keys(out_path);
  }
};
[[maybe_unused]] ::testing::Environment* const terminal_child =
    ::testing::AddGlobalTestEnvironment(new TerminalChild);

class TerminalEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux not installed";
    session_ = "rdterm" + std::to_string(getpid());
    keys_file_ = (dir_.path() / "keys").string();
    stty_file_ = (dir_.path() / "stty").string();
  }
  void TearDown() override {
    if (!session_.empty()) tmux("kill-server 2>/dev/null");
  }
  // A tmux server of this test's own (its socket named after the session), so that a test
  // running at the same time, ending its own server, cannot end this one.
  int tmux(const std::string& args) {
    return std::system(("tmux -L " + session_ + " " + args).c_str());
  }
  std::string capture() {
    return test::command_output("tmux -L " + session_ + " capture-pane -p -t " + session_ +
                                " 2>/dev/null");
  }
  // Whether `stty -a` output shows a flag switched on (listed without a leading '-').
  static bool flag_on(const std::string& stty, const std::string& flag) {
    for (size_t at = stty.find(flag); at != std::string::npos; at = stty.find(flag, at + 1)) {
      bool starts = at == 0 || stty[at - 1] == ' ' || stty[at - 1] == '\n';
      size_t end = at + flag.size();
      bool ends = end == stty.size() || stty[end] == ' ' || stty[end] == '\n';
      if (starts && ends) return true;
    }
    return false;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Polls (in short steps, at most a few seconds) until `done` holds.
  static bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 100; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }
  // Starts the child in a pane of the given size; after it ends the shell records stty -a. The
  // child's program is given one quick test to run, as its environment (where the child takes
  // over and ends the process) is set up only when some test is to run.
  void start(int cols, int rows) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    std::string script = (dir_.path() / "run.sh").string();
    std::ofstream(script) << "RD_TERMINAL_CHILD=" << keys_file_ << " " << self
                          << " --gtest_filter=TerminalSize.*\n"
                          << "echo rc=$?\nstty -a > " << stty_file_ << "\nsleep 30\n";
    ASSERT_EQ(tmux("new-session -d -s " + session_ + " -x " + std::to_string(cols) + " -y " +
                   std::to_string(rows) + " 'sh " + script + "'"),
              0);
  }

  test::TempDir dir_;
  std::string session_, keys_file_, stty_file_;
};

TEST_F(TerminalEndToEnd, DrawsReadsKeysAndRestoresTheTerminal) {
  start(80, 25);
  ASSERT_TRUE(wait_for([&] { return capture().find("Zażółć gęślą jaźń") != std::string::npos; }))
      << capture();
  std::string screen = capture();
  EXPECT_NE(screen.find("╔"), std::string::npos);
  EXPECT_NE(screen.find("#"), std::string::npos);
  std::istringstream lines(screen);
  std::string line;
  for (int i = 0; i <= 3; ++i) std::getline(lines, line);
  EXPECT_EQ(line.rfind("Zażółć gęślą jaźń", 0), 0u) << screen;  // row 3 from column 0
  tmux("send-keys -t " + session_ + " Up F4 M-p a");
  // Polish letter typed as UTF-8, then a lone Esc.
  ASSERT_TRUE(wait_for([&] { return read_file(keys_file_).size() >= 12; }));
  tmux("send-keys -t " + session_ + " -l ą");
  ASSERT_TRUE(wait_for([&] { return read_file(keys_file_).find("165") != std::string::npos; }));
  tmux("send-keys -t " + session_ + " Escape");
  ASSERT_TRUE(wait_for([&] { return !read_file(stty_file_).empty(); })) << capture();
  EXPECT_EQ(read_file(keys_file_), "5 -3 281 97 165 27 ");
  std::string raw = read_file(keys_file_ + ".raw");
  EXPECT_TRUE(flag_on(raw, "-isig")) << raw;  // Ctrl+C sends no signal
  EXPECT_TRUE(flag_on(raw, "-icanon")) << raw;
  EXPECT_TRUE(flag_on(raw, "-echo")) << raw;
  std::string after = capture();
  EXPECT_NE(after.find("rc=0"), std::string::npos) << after;
  EXPECT_EQ(after.find("Zażółć"), std::string::npos) << after;  // the alternate screen is left
  std::string stty = read_file(stty_file_);
  EXPECT_TRUE(flag_on(stty, "icanon")) << stty;
  EXPECT_TRUE(flag_on(stty, "echo")) << stty;
  EXPECT_TRUE(flag_on(stty, "isig")) << stty;
}

TEST_F(TerminalEndToEnd, KilledChildStillRestoresTheTerminal) {
  start(80, 25);
  ASSERT_TRUE(wait_for([&] { return capture().find("Zażółć") != std::string::npos; }));
  pid_t child = static_cast<pid_t>(std::atol(read_file(keys_file_ + ".pid").c_str()));
  ASSERT_GT(child, 0);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  ASSERT_TRUE(wait_for([&] { return !read_file(stty_file_).empty(); })) << capture();
  std::string stty = read_file(stty_file_);
  EXPECT_TRUE(flag_on(stty, "icanon")) << stty;
  EXPECT_TRUE(flag_on(stty, "echo")) << stty;
  EXPECT_EQ(capture().find("Zażółć"), std::string::npos);
}

TEST_F(TerminalEndToEnd, SmallTerminalIsRefusedWithAMessage) {
  start(70, 20);
  ASSERT_TRUE(wait_for([&] { return !read_file(stty_file_).empty(); })) << capture();
  std::string screen = capture();
  EXPECT_NE(screen.find("70 x 20"), std::string::npos) << screen;
  EXPECT_NE(screen.find("rc=3"), std::string::npos) << screen;
}

}  // namespace
}  // namespace rd::platform
