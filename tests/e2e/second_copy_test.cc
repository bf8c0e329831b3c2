// Two copies of the real program in one working directory: the second, started beside the first,
// ends at once with exit code 1 and its message and leaves every file as it was; once the first
// has ended, the directory can be used again. Skipped without tmux.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/command_output.h"
#include "support/fakes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

// Every file below `dir` with its bytes and modification time.
std::map<std::string, std::string> snapshot(const fsys::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fsys::recursive_directory_iterator(dir)) {
    std::string key = e.path().string();
    if (!e.is_regular_file()) {
      files[key] = "<directory>";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[key] = bytes.str() + "@" +
                 std::to_string(fsys::last_write_time(e.path()).time_since_epoch().count());
  }
  return files;
}

TEST(SecondCopy, IsRefusedAtOnceAndTouchesNoFile) {
  if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  const std::string program = test::built_program("rd5471");
  if (!fsys::exists(program)) GTEST_SKIP() << program << " not built";
  test::TempDir dir;
  const fsys::path work = dir.path() / "work";
  fsys::create_directory(work);
  std::ofstream(work / "firma.dbf") << "";  // the database root (not read before a cycle)
  std::ofstream(work / "data_out.txt", std::ios::binary) << "sales of the first copy\r\n";

  test::TmuxSession first;
  ASSERT_TRUE(first.start(work, {program}));
  ASSERT_TRUE(first.wait_for("Esc-Wyj", 10)) << first.capture();
  const auto before = snapshot(work);

  // The second copy, without a terminal: the refusal comes before the terminal is touched.
  const std::string command = "cd " + test::TmuxSession::quote(work.string()) + " && " +
                              test::TmuxSession::quote(program) + " </dev/null 2>&1 >/dev/null";
  const test::CommandOutput ran = test::run_command_line(command);
  const std::string& said = ran.out;
  EXPECT_EQ(ran.exit_code(), 1);
  EXPECT_NE(said.find("już pracuje w tym katalogu"), std::string::npos) << said;
  EXPECT_EQ(snapshot(work), before);
  // The first copy goes on as before.
  EXPECT_NE(first.capture().find("Esc-Wyj"), std::string::npos);

  ASSERT_TRUE(first.send_keys({"Escape"}));
  ASSERT_TRUE(first.wait_exit(10)) << first.capture();
  EXPECT_EQ(first.exit_code(), 0);

  // With the first copy gone, a new start in the directory is allowed.
  const fsys::path again = dir.path() / "again";
  fsys::create_directory(again);
  fsys::rename(work / ".e2e-exit", again / "first-exit");  // the session's own notes, aside
  fsys::rename(work / ".e2e-stty", again / "first-stty");
  test::TmuxSession next;
  ASSERT_TRUE(next.start(work, {program}));
  ASSERT_TRUE(next.wait_for("Esc-Wyj", 10)) << next.capture();
  ASSERT_TRUE(next.send_keys({"Escape"}));
  ASSERT_TRUE(next.wait_exit(10)) << next.capture();
  EXPECT_EQ(next.exit_code(), 0);
}

}  // namespace
}  // namespace rd
