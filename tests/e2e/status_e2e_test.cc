// The demo watched from afar: scripts/demo.sh run as a newcomer runs it; after two cycles its
// status file names register 01 with the document the screen announced and `rd5471-dbcheck
// status` exits 0; after Esc the program is gone and it exits 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/fakes.h"
#include "support/file_bytes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;
using nlohmann::json;

json read_status(const fsys::path& dir) {
  std::ifstream in(dir / "5471stat.json");
  return json::parse(in, nullptr, false);
}

// rd5471-dbcheck status over `dir`: its exit code, its output in `out`.
int check(const fsys::path& dir, std::string* out) {
  const int raw = std::system((test::built_program("rd5471-dbcheck") + " status " +
                               test::TmuxSession::quote(dir.string()) + " >status.out")
                                  .c_str());
  *out = test::slurp("status.out");
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(StatusEndToEnd, TheDemosStatusAfterTwoCyclesAndAfterEsc) {
  if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  for (const char* program : {"rd5471", "rd5471-sampledb", "kortodrv-sim", "rd5471-dbcheck"}) {
    if (!fsys::exists(test::built_program(program))) GTEST_SKIP() << program << " not built";
  }
  test::TempDir dir;
  const fsys::path demo = dir.path() / "demo";
  const std::string build = fsys::relative(RD_BUILD_DIR, RD_SOURCE_DIR).string();
  test::TmuxSession tmux;
  ASSERT_TRUE(tmux.start(dir.path(), {"env", "DEMO_DIR=" + demo.string(), "BUILD=" + build, "bash",
                                      std::string(RD_SOURCE_DIR) + "/scripts/demo.sh"}));
  // Two cycles ended, the last of them with a document of register 01.
  std::string first_end;
  json status;
  const bool two_cycles = test::TmuxSession::wait_until(
      [&] {
        status = read_status(demo);
        if (status.is_discarded() || !status["last_cycle_end"].is_string()) return false;
        if (first_end.empty()) first_end = status["last_cycle_end"];
        return status["last_cycle_end"] != first_end && !status["registers"].empty() &&
               status["registers"][0]["readout"]["result"] == "document";
      },
      150);
  ASSERT_TRUE(two_cycles) << status.dump(2) << tmux.capture();
  const json& r = status["registers"][0];
  EXPECT_EQ(r["number"], "01");
  const std::string document = r["readout"]["document"];
  EXPECT_GT(r["readout"]["sales"].get<int>(), 0);
  EXPECT_TRUE(tmux.wait_for("odebrano " + document + " ", 5)) << document << tmux.capture();
  std::string out;
  EXPECT_EQ(check(demo, &out), 0) << out;
  EXPECT_NE(out.find("kasa 01"), std::string::npos) << out;

  ASSERT_TRUE(tmux.send_keys({"Escape"}));
  ASSERT_TRUE(tmux.wait_exit(60)) << tmux.capture();
  EXPECT_EQ(check(demo, &out), 2) << out;
  EXPECT_EQ(out.rfind("KRYTYCZNY - program nie działa", 0), 0u) << out;
}

}  // namespace
}  // namespace rd
