// Pop-ups and resizes through the real program: the calculator hands its result to the margin
// prompt's field; once bound, Alt+K on the main screen opens nothing and the next readout comes
// on time; a pane made 60 x 15 says it is too small, and back at 80 x 25 the whole screen,
// key legend included, is drawn again.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

using Clock = std::chrono::steady_clock;

class PopupResizeEndToEnd : public test::E2eWorld {
 protected:
  std::string row(int r) { return test::TmuxSession::row(tmux_.capture(), r); }
  // Opens the calculator once in the viewer of the error log and closes it (the viewer stays):
  // from then on Alt+K is bound to it.
  void bind_calculator() {
    ASSERT_TRUE(tmux_.send_keys({"M-e"}));
    ASSERT_TRUE(tmux_.wait_for("Keys:", 5)) << tmux_.capture();
    ASSERT_TRUE(tmux_.send_keys({"M-k"}));
    ASSERT_TRUE(tmux_.wait_for("KALKULATOR", 5)) << tmux_.capture();
    ASSERT_TRUE(tmux_.send_keys({"Escape"}));
    ASSERT_TRUE(tmux_.wait_gone("KALKULATOR", 5)) << tmux_.capture();
  }
  static constexpr const char* kLegend =
      "Esc-Wyjście  ALT+P-Parametry  ALT+E-Bledy  F8-Usun 5471ERRO.TXT  F9-Usun AS5471";
};

TEST_F(PopupResizeEndToEnd, CalculatorInTheMarginPromptHandsItsResultToTheField) {
  make_database(5);
  std::ofstream(work_ / "5471erro.txt", std::ios::binary) << "BLAD 01\r\nBLAD 02\r\n";
  std::ofstream(work_ / "vat.ini", std::ios::binary) << "[System]\r\nPrinterName=druk.txt\r\n";
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  bind_calculator();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tmux_.send_keys({"F5"}));
  ASSERT_TRUE(tmux_.wait_for("PRZYGOTUJ", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"F5"}));
  ASSERT_TRUE(tmux_.wait_for("Lewy margines:  0", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"M-k"}));
  ASSERT_TRUE(tmux_.wait_for("KALKULATOR", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"7", "+", "5", "Enter"}));
  // The result on the calculator's entry row (row 23) before it is handed back.
  ASSERT_TRUE(
      test::TmuxSession::wait_until([&] { return row(23).find("12") != std::string::npos; }, 5))
      << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_gone("KALKULATOR", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.wait_for("Lewy margines: 12", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Enter"}));
  // Printed with the margin of 12 the field held.
  const std::string twelve_blanks(12, ' ');
  const bool printed = test::TmuxSession::wait_until(
      [&] { return file("druk.txt").find(twelve_blanks + "BLAD 02\r\n") != std::string::npos; },
      10);
  EXPECT_TRUE(printed) << file("druk.txt");
  EXPECT_NE(file("druk.txt").find("\r\n" + twelve_blanks + "BLAD 01\r\n"), std::string::npos);
  ASSERT_TRUE(tmux_.wait_gone("margines", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.wait_for("BLAD 01", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_for("ALT+P-Parametry", 10)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(30)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
}

TEST_F(PopupResizeEndToEnd, BoundCalculatorOnTheMainScreenDoesNotDelayTheNextReadout) {
  make_database(5);
  // A record to view: an empty error log opens no viewer.
  std::ofstream(work_ / "5471erro.txt", std::ios::binary) << "BLAD 01\r\n";
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  bind_calculator();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));  // the viewer closes: the 20 seconds start again
  ASSERT_TRUE(tmux_.wait_for("ALT+P-Parametry", 5)) << tmux_.capture();
  const auto closed = Clock::now();
  ASSERT_TRUE(tmux_.send_keys({"M-k"}));
  ASSERT_TRUE(tmux_.send_keys({"7"}));
  // The key bound to the calculator is no command of the main screen: no calculator shows.
  EXPECT_FALSE(tmux_.wait_for("KALKULATOR", 1.5)) << tmux_.capture();
  // The first readout's line in the activity log (row 6) comes about 20 seconds later.
  const bool readout = test::TmuxSession::wait_until([&] { return !row(6).empty(); }, 40);
  ASSERT_TRUE(readout) << tmux_.capture();
  EXPECT_LT(Clock::now() - closed, std::chrono::seconds(35));
  EXPECT_EQ(tmux_.capture().find("KALKULATOR"), std::string::npos) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(60)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
}

TEST_F(PopupResizeEndToEnd, ResizedBelow80x25SaysSoAndBackRedrawsTheWholeScreen) {
  make_database(5);
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  ASSERT_TRUE(tmux_.resize(60, 15));
  ASSERT_TRUE(tmux_.wait_for("60 x 15", 5)) << tmux_.capture();
  EXPECT_NE(tmux_.capture().find("80 x 25"), std::string::npos) << tmux_.capture();
  ASSERT_TRUE(tmux_.resize(80, 25));
  const bool legend = test::TmuxSession::wait_until([&] { return row(24) == kLegend; }, 5);
  EXPECT_TRUE(legend) << tmux_.capture();
  EXPECT_EQ(tmux_.capture().find("60 x 15"), std::string::npos) << tmux_.capture();
  EXPECT_NE(row(3).find("KASA RD-5471"), std::string::npos);
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(30)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
}

}  // namespace
}  // namespace rd
