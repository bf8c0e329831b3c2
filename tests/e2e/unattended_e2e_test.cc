// The link left alone through the real program: a window nobody closes gives up and the cycles go
// on, and a stop asked by the service manager (SIGTERM) while the driver reads the register waits
// for the readout, posts it whole and ends with exit code 0, naming no sale.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

class UnattendedEndToEnd : public test::E2eWorld {
 protected:
  // Queues one sale of `pieces` of the article at register 01 for 2.50 a piece.
  void queue_sale(const std::string& kod13, int pieces) {
    std::ofstream(work_ / "kortosim_cp1_sales.txt")
        << "S#" << kod13 << ";TOWAR;" << 250 * pieces << ";" << 1000 * pieces << ";A;10:00:00;\n";
  }

  // The row of the screen that shows `text` (0-based), or -1.
  static int row_of(const std::string& screen, const std::string& text, int from = 0) {
    for (int row = from; row < 25; ++row) {
      if (test::TmuxSession::row(screen, row).find(text) != std::string::npos) return row;
    }
    return -1;
  }

  // The "SD " documents of the period: number and amount of each header, in record order.
  std::vector<std::vector<std::string>> sales_documents() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : rows(period() / "dowod.dbf", {"RD", "NRD", "KWOTA"})) {
      if (r[0] == "SD") out.push_back({r[1], r[2]});
    }
    return out;
  }
};

// The error log left open in the viewer over two cycle times (the idle limit shortened to 25 s
// for the test, longer than one cycle time): the viewer closes itself, the activity log says so,
// and the register's next readout is posted after it.
TEST_F(UnattendedEndToEnd, ViewerLeftOpenClosesItselfAndTheNextReadoutIsPosted) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(20);
  const auto article = plain_article();
  ASSERT_FALSE(article.kod13.empty());
  std::ofstream(work_ / "5471erro.txt", std::ios::binary) << "BLAD 01\r\n";
  queue_sale(article.kod13, 1);

  ASSERT_TRUE(tmux_.start(work_, {"env", "RD5471_IDLE_LIMIT=25", program_}));
  ASSERT_TRUE(tmux_.wait_for(" odebrano SD", 60)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"M-e"}));
  ASSERT_TRUE(tmux_.wait_for("BLAD 01", 10)) << tmux_.capture();
  queue_sale(article.kod13, 2);

  // Nobody touches a key: the viewer goes, and a second document follows the note.
  const bool next_readout = tmux_.wait_until(
      [&] {
        const std::string screen = tmux_.capture();
        const int closed = row_of(screen, "okno zamkni");
        return closed >= 0 && row_of(screen, " odebrano SD", closed + 1) >= 0;
      },
      90);
  ASSERT_TRUE(next_readout) << tmux_.capture();
  EXPECT_EQ(tmux_.capture().find("BLAD 01"), std::string::npos) << tmux_.capture();

  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
  const auto documents = sales_documents();
  ASSERT_GE(documents.size(), 2u);
  EXPECT_DOUBLE_EQ(std::stod(documents.back()[1]), 5.00);
}

// SIGTERM while the driver is reading register 01 (the simulator holds the readout until the test
// lets it go): the program waits for the driver, posts the two sales as one whole document, and
// only then ends, with exit code 0 and the reason in the error log; no sale is named there.
TEST_F(UnattendedEndToEnd, SigtermDuringAReadoutPostsItWholeAndEndsWithZero) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(20);
  const auto article = plain_article();
  ASSERT_FALSE(article.kod13.empty());
  const size_t documents_before = sales_documents().size();
  std::ofstream(work_ / "kortosim_cp1.txt") << "once hold-readout readout.held\n";
  std::ofstream(work_ / "kortosim_cp1_sales.txt")
      << "S#" << article.kod13 << ";TOWAR;500;2000;A;10:00:00;\n"
      << "S#" << article.kod13 << ";TOWAR;250;1000;A;10:00:01;\n";

  ASSERT_TRUE(tmux_.start(work_, {program_}));
  const auto held = work_ / "readout.held";
  ASSERT_TRUE(test::TmuxSession::wait_until([&] { return std::filesystem::exists(held); }, 60))
      << tmux_.capture();
  ASSERT_TRUE(tmux_.signal_program("TERM"));
  // The program stays, waiting for its driver, as long as the readout is held.
  EXPECT_FALSE(test::TmuxSession::wait_until(
      [&] { return std::filesystem::exists(work_ / ".e2e-exit"); }, 3));
  std::filesystem::remove(held);
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);

  const auto documents = sales_documents();
  ASSERT_EQ(documents.size(), documents_before + 1);
  EXPECT_DOUBLE_EQ(std::stod(documents.back()[1]), 7.50);
  std::vector<double> quantities;
  for (const auto& r : rows(period() / "dow.dbf", {"RD", "NRD", "INDEKS", "ILOSC"})) {
    if (r[0] == "SD" && r[1] == documents.back()[0]) {
      EXPECT_EQ(r[2], article.indeks);
      quantities.push_back(std::stod(r[3]));
    }
  }
  EXPECT_EQ(quantities, (std::vector<double>{2, 1}));
  for (const auto& r : rows(period() / "as.dbf", {"MAG", "INDEKS", "ILOSC"})) {
    if (r[0] == "1" && r[1] == article.indeks) {
      EXPECT_DOUBLE_EQ(std::stod(r[2]), article.stock - 3);
    }
  }

  const std::string errors = file("5471erro.txt");
  EXPECT_NE(errors.find("Zatrzymano"), std::string::npos) << errors;
  EXPECT_NE(errors.find("(SIGTERM)"), std::string::npos) << errors;
  EXPECT_EQ(errors.find(article.kod13), std::string::npos) << errors;
}

}  // namespace
}  // namespace rd
