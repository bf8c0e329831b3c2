// The real program in a real terminal (tmux, 80 x 25): the main screen of a first start, Esc with
// exit code 0 and a usable terminal afterwards, the receive-only banner, and a first cycle on a
// sample database with the register simulator as the driver. Skipped without tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/tmux_driver.h"
#include "support/fakes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
    program_ = test::built_program("rd5471");
    if (!fsys::exists(program_)) GTEST_SKIP() << program_ << " not built";
    work_ = dir_.path() / "work";
    fsys::create_directory(work_);
  }
  static std::string line80() {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u2500";
    return s;
  }
  static bool flag_on(const std::string& stty, const std::string& flag) {
    std::istringstream in(stty);
    std::string word;
    while (in >> word) {
      if (word == flag || word == flag + ";") return true;
    }
    return false;
  }
  test::TempDir dir_;
  fsys::path work_;
  std::string program_;
  test::TmuxSession tmux_;
};

TEST_F(ProgramTest, FirstStartShowsTheMainScreenAndEscEndsWithZero) {
  std::ofstream(work_ / "firma.dbf") << "";  // the database root (not read before a cycle)
  // An argument changes nothing.
  ASSERT_TRUE(tmux_.start(work_, {program_, "--receive-only", "pomin.rd5"}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  const std::string screen = tmux_.capture();
  const std::string row3 = test::TmuxSession::row(screen, 3);
  EXPECT_EQ(row3.rfind("KASA RD-5471 - obsługa sprzedaży w trybie online      ", 0), 0u) << row3;
  EXPECT_EQ(row3.substr(row3.size() - 3), "2.1");
  EXPECT_EQ(test::TmuxSession::row(screen, 4), line80());
  EXPECT_EQ(test::TmuxSession::row(screen, 23), line80());
  EXPECT_EQ(test::TmuxSession::row(screen, 24),
            "Esc-Wyjście  ALT+P-Parametry  ALT+E-Bledy  F8-Usun 5471ERRO.TXT  F9-Usun AS5471");
  // Row 3 in bright white on blue.
  const std::string coloured = test::TmuxSession::row(tmux_.capture_with_colours(), 3);
  EXPECT_TRUE(coloured.find("97") != std::string::npos ||
              coloured.find("1;37") != std::string::npos)
      << coloured;
  EXPECT_NE(coloured.find("44"), std::string::npos) << coloured;

  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(10)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
  const std::string stty = tmux_.stty_after();
  EXPECT_TRUE(flag_on(stty, "icanon")) << stty;
  EXPECT_TRUE(flag_on(stty, "echo")) << stty;
  EXPECT_TRUE(flag_on(stty, "isig")) << stty;
  EXPECT_EQ(fsys::file_size(work_ / "data_in.txt"), 12u);
  EXPECT_TRUE(fsys::exists(work_ / "rd5471.dbf"));
  EXPECT_FALSE(fsys::exists(work_ / "error.log"));
}

TEST_F(ProgramTest, ReceiveOnlyMarkerShowsTheBanner) {
  std::ofstream(work_ / "firma.dbf") << "";  // the database root (not read before a cycle)
  std::ofstream(work_ / "pomin.rd5") << "";
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  const std::string row4 = test::TmuxSession::row(tmux_.capture(), 4);
  EXPECT_EQ(row4, std::string(28, ' ') + "T Y L K O   O D B I Ó R") << row4;
  const std::string coloured = test::TmuxSession::row(tmux_.capture_with_colours(), 4);
  EXPECT_TRUE(coloured.find("91") != std::string::npos ||
              coloured.find("1;31") != std::string::npos)
      << coloured;
  EXPECT_NE(coloured.find("46"), std::string::npos) << coloured;
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(10));
  EXPECT_EQ(tmux_.exit_code(), 0);
}

TEST_F(ProgramTest, FirstCycleReadsRegisterOneThroughTheSimulator) {
  const std::string sampledb = test::built_program("rd5471-sampledb");
  const std::string simulator = test::built_program("kortodrv-sim");
  if (!fsys::exists(sampledb) || !fsys::exists(simulator)) GTEST_SKIP() << "tools not built";
  ASSERT_EQ(std::system((test::TmuxSession::quote(sampledb) + " " +
                         test::TmuxSession::quote(work_.string()) + " --articles 50 >/dev/null")
                            .c_str()),
            0);
  fsys::copy_file(simulator, work_ / "kortodrv.exe");
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  const auto log_has = [&](const std::string& text) {
    std::ifstream in(work_ / "kortosim_log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str().find(text) != std::string::npos;
  };
  EXPECT_FALSE(log_has("cp=1"));  // nothing before the first cycle
  EXPECT_TRUE(test::TmuxSession::wait_until(
      [&] { return log_has("if=data_in.txt af=T cp=1 ct=20000 cs=9600"); }, 40))
      << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(60)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
  EXPECT_FALSE(fsys::exists(work_ / "error.log"));
}

TEST_F(ProgramTest, QuitInTheErrorBoxWritesErrorLogAndEndsWithOne) {
  // A company table that is not a table: the first cycle meets a run-time error.
  std::ofstream(work_ / "firma.dbf") << "not a table";
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Error TABLES/", 40)) << tmux_.capture();
  const std::string screen = tmux_.capture();
  EXPECT_NE(screen.find("firma.dbf"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Quit"), std::string::npos) << screen;
  ASSERT_TRUE(tmux_.send_keys({"q"}));
  ASSERT_TRUE(tmux_.wait_exit(10)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 1);
  std::ifstream in(work_ / "error.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str().rfind("Error TABLES/", 0), 0u) << log.str();
  EXPECT_NE(log.str().find("Called from INIT_DBF"), std::string::npos) << log.str();
  // The report is also printed on the console once the terminal is back.
  EXPECT_NE(tmux_.capture().find("Called from INIT_DBF"), std::string::npos);
  EXPECT_TRUE(flag_on(tmux_.stty_after(), "icanon"));
}

// SIGTERM, as `systemctl stop` sends it, with a window open (the viewer, the register editor, the
// calculator over the viewer, the viewer's print prompt): the window closes as Esc would, the
// program ends with exit code 0 and says why in the error log.
TEST_F(ProgramTest, SigtermWithAWindowOpenEndsWithZero) {
  const std::vector<std::vector<std::string>> windows = {
      {"M-e"}, {"M-p"}, {"M-e", "M-k"}, {"M-e", "F5"}};
  for (size_t w = 0; w < windows.size(); ++w) {
    SCOPED_TRACE(windows[w].back());
    const fsys::path work = work_ / ("w" + std::to_string(w));
    fsys::create_directories(work);
    std::ofstream(work / "firma.dbf") << "";
    std::ofstream(work / "5471ERRO.TXT") << "Nie odebrano 10:00 15.05\r\nS;1;A;1;1;\r\n";
    test::TmuxSession tmux;
    ASSERT_TRUE(tmux.start(work, {program_}));
    ASSERT_TRUE(tmux.wait_for("Esc-Wyj", 10)) << tmux.capture();
    for (const std::string& key : windows[w]) {
      const std::string before = tmux.capture();
      ASSERT_TRUE(tmux.send_keys({key}));
      ASSERT_TRUE(tmux.wait_until([&] { return tmux.capture() != before; }, 10));
      ASSERT_TRUE(tmux.wait_still(5));
    }
    ASSERT_TRUE(tmux.signal_program("TERM"));
    ASSERT_TRUE(tmux.wait_exit(30)) << tmux.capture();
    EXPECT_EQ(tmux.exit_code(), 0);
    std::ifstream in(work / "5471ERRO.TXT");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("Zatrzymano"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("(SIGTERM)"), std::string::npos) << log.str();
  }
}

}  // namespace
}  // namespace rd
