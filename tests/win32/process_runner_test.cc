// The Windows process runner with the register simulator (kortodrv-sim.exe) as the driver: the
// program is looked up in the working directory before PATH and with the program extensions, its
// arguments arrive as they were written (no command interpreter in between), its exit code comes
// back, and a program that is not there is reported as not started.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process.h"
#include "support/fakes.h"
#include "support/file_bytes.h"

namespace rd {
namespace {

using test::slurp;

// Sets PATH for the life of the object (the runner reads it at each run).
class PathGuard {
 public:
  explicit PathGuard(const std::string& value) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
    _putenv_s("PATH", value.c_str());
  }
  ~PathGuard() { _putenv_s("PATH", had_ ? old_.c_str() : ""); }

 private:
  bool had_ = false;
  std::string old_;
};

class WindowsProcesses : public ::testing::Test {
 protected:
  void SetUp() override { simulator_ = test::built_program("kortodrv-sim"); }
  // Installs the simulator under `name`; its journal records every command line it ran.
  void install(const std::string& name) { std::filesystem::copy_file(simulator_, name); }
  test::TempDir dir_;
  std::string simulator_;
  platform::ProcessRunner& runner_ = platform::real_process_runner();
};

TEST_F(WindowsProcesses, TheDriverRunsInTheWorkingDirectoryAndLeavesItsFiles) {
  install("kortodrv.exe");
  std::ofstream("data_in.txt", std::ios::binary) << "nothing the register understands\r\n";
  platform::ProcessResult r = runner_.run("kortodrv.exe if=data_in.txt af=T cp=1 ct=20000 cs=9600");
  ASSERT_TRUE(r.started) << r.error;
  // A readout request it cannot read: a driver error in error.txt, exit code 1.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(slurp("error.txt").empty());
  EXPECT_NE(slurp("kortosim_log.txt").find("if=data_in.txt af=T cp=1 ct=20000 cs=9600"),
            std::string::npos)
      << slurp("kortosim_log.txt");

  // A bad command for people: exit code 2.
  r = runner_.run("kortodrv.exe ring cp=1");
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(WindowsProcesses, ArgumentsArriveAsWrittenWithoutAnInterpreter) {
  install("kortodrv.exe");
  // Characters the command interpreter would act on reach the program as plain text, and a word
  // with a quote in it stays one word.
  platform::ProcessResult r = runner_.run("kortodrv.exe if=a&b.txt cp=1|x say\"hi\" %PATH%");
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 1);
  std::string journal = slurp("kortosim_log.txt");
  EXPECT_NE(journal.find("if=a&b.txt cp=1|x say\"hi\" %PATH%"), std::string::npos) << journal;
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_FALSE(std::filesystem::exists("b.txt"));
}

TEST_F(WindowsProcesses, WorkingDirectoryFirstThenPathThenNotFound) {
  std::filesystem::create_directory("bin");
  install("bin\\kortodrv.exe");
  PathGuard path((dir_.path() / "empty").string() + ";" + (dir_.path() / "bin").string());

  // Found on PATH, also without its extension; it runs in our working directory.
  platform::ProcessResult r = runner_.run("kortodrv if=data_in.txt cp=1");
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 1);  // no upload file: a driver error, journalled
  EXPECT_TRUE(std::filesystem::exists("kortosim_log.txt"));
  EXPECT_FALSE(std::filesystem::exists("bin\\kortosim_log.txt"));

  // A copy in the working directory comes first: PATH's "kortodrv.exe", now no program, is not
  // tried.
  std::filesystem::remove("bin\\kortodrv.exe");
  std::ofstream("bin\\kortodrv.exe", std::ios::binary) << "MZ but nothing more";
  install("kortodrv.exe");
  r = runner_.run("kortodrv.exe ring cp=1");
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exit_code, 2);

  // Without it, PATH's file is found and reported as not startable.
  std::filesystem::remove("kortodrv.exe");
  r = runner_.run("kortodrv.exe if=data_in.txt cp=1");
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.empty());

  // And with nothing anywhere: not found, named in the message.
  std::filesystem::remove("bin\\kortodrv.exe");
  r = runner_.run("kortodrv.exe if=data_in.txt cp=1");
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.error.find("kortodrv.exe"), std::string::npos) << r.error;
  EXPECT_FALSE(runner_.run("   ").started);
}

}  // namespace
}  // namespace rd
