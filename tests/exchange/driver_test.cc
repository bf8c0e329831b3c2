// The driver command lines, and running a program through the POSIX process layer.
#include "exchange/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "exchange/exchange_fixture.h"

namespace rd {
namespace {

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
  for (const Case& c : cases) {
    EXPECT_EQ(driver_readout_command(c.port, c.speed), c.readout);
    EXPECT_EQ(driver_send_command(c.port, c.speed), c.send);
  }
}

TEST(DriverCommand, RunsForTheCurrentRegister) {
  test::ExchangeWorld world;
  world.ctx.PORT = 2;
  world.ctx.PREDKOSC = 4800;
  EXPECT_TRUE(run_driver_readout(world.ctx).started);
  EXPECT_TRUE(run_driver_send(world.ctx).started);
  EXPECT_EQ(world.processes.calls,
            (std::vector<std::string>{"kortodrv.exe if=data_in.txt af=T cp=2 ct=20000 cs=4800",
                                      "kortodrv.exe if=data_in.txt cp=2 ct=20000 cs=4800"}));
}

TEST(SplitCommandLine, RunsOfBlanks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(platform::split_command_line("  a  b\tc "), (V{"a", "b", "c"}));
  EXPECT_EQ(platform::split_command_line(""), V{});
  EXPECT_EQ(platform::split_command_line("x;rm -rf $(y)"), (V{"x;rm", "-rf", "$(y)"}));
}

// A shell script standing in for the driver: it writes who it is and its arguments.
void write_script(const std::string& path, const std::string& who) {
  test::spit(path, "#!/bin/sh\nprintf '%s|' " + who + " \"$@\" > ran.txt\nexit 3\n");
  chmod(path.c_str(), 0755);
}

class PathGuard {
 public:
  explicit PathGuard(const std::string& value) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~PathGuard() {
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

  std::filesystem::remove("kortodrv.exe");
  r = runner.run("kortodrv.exe a");
  EXPECT_TRUE(r.started) << r.error;
  EXPECT_EQ(test::slurp("ran.txt"), "path|a|");
}

TEST(ProcessRunner, AProgramThatCannotBeStartedIsReported) {
  test::ExchangeWorld world;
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

  test::spit("broken.exe",
             "\x7f"
             "ELF garbage");  // executable bits, but no program
  chmod("broken.exe", 0755);
  r = runner.run("./broken.exe");
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.empty());

  EXPECT_FALSE(runner.run("   ").started);
}

}  // namespace
}  // namespace rd
