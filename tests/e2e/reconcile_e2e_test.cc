// The end of a shop's day, end to end: the demo (scripts/demo.sh: sample database, the simulator
// as the driver in its lively mode, the real program in a terminal) runs for a few cycles that
// post sales, then rd5471-dbcheck reconcile over its directory prints its table and finds every
// archived sales line posted.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

class ReconcileEndToEnd : public test::E2eWorld {};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(ReconcileEndToEnd, DemoCyclesThenEveryLineIsAccountedFor) {
  const std::filesystem::path demo = work_ / "demo";
  const std::string build =
      std::filesystem::relative(std::filesystem::path(test::built_program("rd5471")).parent_path(),
                                RD_SOURCE_DIR)
          .string();
  ASSERT_TRUE(tmux_.start(work_, {"env", "DEMO_DIR=" + demo.string(), "BUILD=" + build, "bash",
                                  std::string(RD_SOURCE_DIR) + "/scripts/demo.sh"}));
  // The first cycle sends the articles; the next ones post what the register sells.
  ASSERT_TRUE(test::TmuxSession::wait_until(
      [&] { return count_of(tmux_.capture(), " odebrano SD") >= 2; }, 150))
      << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);

  const std::string out = (work_ / "reconcile.txt").string();
  const int status = std::system((test::TmuxSession::quote(test::built_program("rd5471-dbcheck")) +
                                  " reconcile " + test::TmuxSession::quote(demo.string()) + " > " +
                                  test::TmuxSession::quote(out) + " 2>&1")
                                     .c_str());
  const std::string report = file("reconcile.txt");
  std::printf("%s", report.c_str());  // the table, for the log
  ASSERT_TRUE(WIFEXITED(status)) << report;
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
  // A row for register 01 today with posted lines, and the verdict.
  EXPECT_NE(report.find("kasa 01  "), std::string::npos) << report;
  EXPECT_EQ(report.find("wgrano 0  "), std::string::npos) << report;
  EXPECT_NE(report.find("wynik: wszystkie sprzedaże wgrane do dowodów\n"), std::string::npos)
      << report;
}

}  // namespace
}  // namespace rd
