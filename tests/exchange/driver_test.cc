// The driver command lines, and running a program through the POSIX process layer.
#include "exchange/driver.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "exchange/exchange_fixture.h"
#include "platform/cp852.h"

namespace rd {
namespace {

// Checks the text of the driver's command lines, the time limit worked out from such a line, and
// the process layer that runs it. Most process tests write a shell script under the driver's name
// into the temporary working directory, run it through the real runner, then judge the run by its
// result and by the files the script left behind. Those files have relative names, so the fixture
// that owns the directory must live as long as the test, and a script needs its execute bits
// before it can start.
TEST(DriverCommand, Lines) {
  struct Case {
    double port, speed;
    const char* readout;
    const char* send;
  } cases[] = {
      {1, 9600, "kortodrv.exe if=data_in.txt af=T cp=1 ct=20000 cs=9600",
       "kortodrv.exe if=data_in.txt cp=1 ct=20000 cs=9600"},
      {12, 0, "kortodrv.exe if=data_in.txt af=T cp=12 ct=20000 cs=9600",
       "kortodrv.exe if=data_in.txt cp=12 ct=20000 cs=9600"},
      {3, 19200, "kortodrv.exe if=data_in.txt af=T cp=3 ct=20000 cs=19200",
       "kortodrv.exe if=data_in.txt cp=3 ct=20000 cs=19200"},
  };
  // The row with speed 0 expects cs=9600, so a speed that is not set falls back to 9600. The two
  // lines of a row differ only in af=T, which the readout has and the send lacks.
  for (const Case& c : cases) {
    EXPECT_EQ(driver_readout_command(c.port, c.speed), c.readout);
    EXPECT_EQ(driver_send_command(c.port, c.speed), c.send);
  }
}

// The limit is a base plus ten times the time the input file needs on the line. The base is ten
// times ct but at least 300 s, so ct=20000 gives 200 s and is raised to 300. Line time counts ten
// bits a byte: 96000 bytes at 19200 bit/s take 50 s and add 500. A missing file adds nothing.
TEST(DriverCommand, TimeLimitFromTheDriversTimeoutAndTheUploadOnTheLine) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::real_file_system();
  fs.write_file("data_in.txt", std::string(96000, 'x'));  // 100 s on the line at 9600 bit/s
  // Twelve bytes are 120 bits, 0.0125 s at 9600 bit/s, so this file adds 0.125 s to the limit.
  fs.write_file("request.txt", "S;U;2; ; ;\r\n");
  const struct {
    const char* line;
    double limit;
  } cases[] = {
      {"kortodrv.exe if=request.txt af=T cp=1 ct=20000 cs=9600", 300 + 1.2 / 96 * 10},
      {"kortodrv.exe if=missing.txt af=T cp=1 ct=20000 cs=9600", 300},
      {"kortodrv.exe cp=1 ct=60000 cs=9600", 600},  // ten times the driver's own timeout
      {"kortodrv.exe cp=1 ct=1000 cs=9600", 300},   // never below five minutes
      {"kortodrv.exe cp=1 cs=9600", 300},           // no timeout: the usual 20 s
      {"kortodrv.exe cp=1 ct=-5 cs=9600", 300},
      {"kortodrv.exe cp=1 ct=12x cs=9600", 300},
      {"kortodrv.exe if=data_in.txt cp=1 ct=20000 cs=9600", 300 + 10 * 100},
      {"kortodrv.exe if=data_in.txt cp=1 ct=20000 cs=19200", 300 + 10 * 50},
      {"kortodrv.exe if=data_in.txt cp=1 ct=20000 cs=0", 300 + 10 * 100},  // 0: 9600
  };
  for (const auto& c : cases) EXPECT_NEAR(driver_time_limit(fs, c.line), c.limit, 1e-9) << c.line;
}

TEST(DriverCommand, RunsForTheCurrentRegister) {
  test::ExchangeWorld world;
  world.ctx.PORT = 2;
  world.ctx.PREDKOSC = 4800;
  EXPECT_TRUE(run_driver_readout(world.ctx).started);
  EXPECT_TRUE(run_driver_send(world.ctx).started);
  // The comparison covers order and count too: each call must hand exactly one command to the
  // process layer, built from PORT and PREDKOSC in the context.
  EXPECT_EQ(world.processes.calls,
            (std::vector<std::string>{"kortodrv.exe if=data_in.txt af=T cp=2 ct=20000 cs=4800",
                                      "kortodrv.exe if=data_in.txt cp=2 ct=20000 cs=4800"}));
}

TEST(SplitCommandLine, RunsOfBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::split_command_line("  a  b\tc "), (V{"a", "b", "c"}));
  EXPECT_EQ(platform::split_command_line(""), V{});
  // Only blanks and tabs divide words; the semicolon and $(y) stay ordinary characters inside
  // their words.
  EXPECT_EQ(platform::split_command_line("x;rm -rf $(y)"), (V{"x;rm", "-rf", "$(y)"}));
}

// A shell script standing in for the driver: it writes who it is and its arguments.
void write_script(const std::string& path, const std::string& who) {
  // printf repeats its format for each argument, so every argument ends in a bar and its bounds
  // show in the result. Exit status 3 cannot be mistaken for plain success.
  test::spit(path, "#!/bin/sh\nprintf '%s|' " + who + " \"$@\" > ran.txt\nexit 3\n");
  chmod(path.c_str(), 0755);
}

// Sets PATH for the life of the object. PATH belongs to the whole process, so the destructor puts
// it back even when a failed ASSERT leaves the test early; later tests would otherwise search the
// wrong directories.
class PathGuard {
 public:
  explicit PathGuard(const std::string& value) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (old) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathGuard() {
    // An unset PATH is not the same as an empty one, so it is removed again rather than set to "".
    if (had_)
      setenv("PATH", old_.c_str(), 1);
    else
      unsetenv("PATH");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(ProcessRunner, WorkingDirectoryFirstThenPath) {
  test::ExchangeWorld world;
  std::filesystem::create_directory("bin");
  write_script("bin/kortodrv.exe", "path");
  write_script("kortodrv.exe", "local");
  PathGuard path((world.dir.path() / "bin").string() + ":/usr/bin:/bin");
  platform::ProcessRunner& runner = platform::real_process_runner();

  platform::ProcessResult r = runner.run("kortodrv.exe if=data_in.txt  cp=1 $(touch x);y");
  EXPECT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 3);
  // Arguments reach the program as they are: nothing interpreted by a shell.
  EXPECT_EQ(test::slurp("ran.txt"), "local|if=data_in.txt|cp=1|$(touch|x);y|");
  EXPECT_FALSE(std::filesystem::exists("x"));

  // With the local copy gone the same command must find the script in bin, which the word "path"
  // in its output proves.
  std::filesystem::remove("kortodrv.exe");
  r = runner.run("kortodrv.exe a");
  EXPECT_TRUE(r.started) << r.error;
  EXPECT_EQ(test::slurp("ran.txt"), "path|a|");
}

// True once process `pid` is gone (or only a zombie waiting for its new parent to collect it),
// looked at for up to five seconds.
bool gone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    // Signal 0 only asks whether the process exists. ESRCH alone means it does not; another error,
    // such as a refused permission, would not prove that.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain one, so the last ")" is
    // sought; the state letter follows it, as in "12 (sh) Z 1".
    const size_t paren = text.rfind(')');
    if (paren != std::string::npos && text.compare(paren + 1, 3, " Z ") == 0) return true;
    usleep(10000);
  }
  return false;
}

// An ignored signal stays ignored in programs the shell starts, so in the second round the
// sleeping helper withstands SIGTERM as well, and both must be ended by a signal that cannot be
// ignored.
TEST(ProcessRunner, AHungProgramIsEndedAtItsLimitWithEverythingItStarted) {
  for (const bool ignores_term : {false, true}) {
    SCOPED_TRACE(ignores_term ? "ignores SIGTERM" : "obeys SIGTERM");
    test::ExchangeWorld world;
    // A driver that starts a helper (a grandchild of ours) and then never ends.
    test::spit("kortodrv.exe", std::string("#!/bin/sh\n") + (ignores_term ? "trap '' TERM\n" : "") +
                                   "sleep 1000 &\necho $! > grandchild.pid\necho $$ > child.pid\n"
                                   "while :; do sleep 1; done\n");
    chmod("kortodrv.exe", 0755);
    platform::ProcessResult r = platform::real_process_runner().run("kortodrv.exe if=data_in.txt",
                                                                    platform::real_clock(), 1.0);
    EXPECT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.timed_out);
    // Both numbers are written before the endless loop, so the one-second limit must leave the
    // script time to get that far; stoi would throw on an empty file.
    const pid_t child = std::stoi(test::slurp("child.pid"));
    const pid_t grandchild = std::stoi(test::slurp("grandchild.pid"));
    EXPECT_TRUE(gone(child));
    EXPECT_TRUE(gone(grandchild));
  }
}

#ifdef __linux__
// The program killed while the driver runs (a power cut of the program alone, kill -9): the
// driver dies with it, so it never writes the sales file after the next start has looked at it.
TEST(ProcessRunner, ADriverDoesNotOutliveTheProgram) {
  test::ExchangeWorld world;
  test::spit("kortodrv.exe", "#!/bin/sh\necho $$ > child.pid\nsleep 1\necho late > data_out.txt\n");
  chmod("kortodrv.exe", 0755);
  // The forked copy plays the program, so it can be killed without ending the test run.
  const pid_t program = fork();
  if (program == 0) {
    platform::ProcessResult failure;
    auto driver = platform::real_process_runner().start("kortodrv.exe if=data_in.txt", &failure);
    if (driver) driver->wait(60);
    // _exit skips the destructors and exit handlers that the copy shares with the test process,
    // such as those of the temporary directory.
    _exit(driver ? 0 : 1);
  }
  // The kill must wait until the script runs; otherwise a missing data_out.txt would prove
  // nothing.
  for (int i = 0; i < 500 && test::slurp("child.pid").empty(); ++i) usleep(10000);
  ASSERT_FALSE(test::slurp("child.pid").empty()) << "the driver did not start";
  kill(program, SIGKILL);
  int status = 0;
  waitpid(program, &status, 0);
  usleep(1500000);  // past the moment the driver would have written
  EXPECT_FALSE(std::filesystem::exists("data_out.txt"));
}
#endif

TEST(ProcessRunner, HowAProgramEndedIsReported) {
  test::ExchangeWorld world;
  const struct {
    const char* script;
    int exit_code, signal;
  } cases[] = {
      {"exit 7", 7, 0},
      {"kill -9 $$", 128 + 9, 9},
      {"kill -TERM $$; sleep 5", 128 + 15, 15},
  };
  // A script ended by a signal reports 128 plus its number, so 9 gives 137. Exit status 7 is a
  // failure too, but the run was not cut, because signal is 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    test::spit("kortodrv.exe", std::string("#!/bin/sh\n") + c.script + "\n");
    chmod("kortodrv.exe", 0755);
    platform::ProcessResult r =
        platform::real_process_runner().run("kortodrv.exe", platform::real_clock(), 60);
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(driver_run_cut(r), c.signal != 0);
    if (c.signal) {
      EXPECT_EQ(driver_cut_text(r),
                cp852("kortodrv.exe przerwany sygnałem ") + std::to_string(c.signal));
    }
  }
}

TEST(ProcessRunner, AProgramThatCannotBeStartedIsReported) {
  test::ExchangeWorld world;
  // This directory is never created, so the search along PATH finds nothing.
  PathGuard path((world.dir.path() / "empty").string());
  platform::ProcessRunner& runner = platform::real_process_runner();

  platform::ProcessResult r = runner.run("kortodrv.exe if=data_in.txt");
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("kortodrv.exe"), std::string::npos) << r.error;

  test::spit("kortodrv.exe", "#!/bin/sh\n");  // present but not executable
  chmod("kortodrv.exe", 0644);
  r = runner.run("kortodrv.exe");
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("not executable"), std::string::npos) << r.error;

  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x7f escape.
  test::spit("broken.exe",
             "\x7f"
             "ELF garbage");  // executable bits, but no program
  chmod("broken.exe", 0755);
  r = runner.run("./broken.exe");
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.empty());

  // Blanks alone yield no words, hence no program name to start.
  EXPECT_FALSE(runner.run("   ").started);
}

}  // namespace
}  // namespace rd
