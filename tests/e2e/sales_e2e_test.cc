// A sale rung up at register 01 reaches the wholesale database through the real program: after
// the next cycle it is one "SD " document in dowod.dbf with its line in dow.dbf, the stock is
// lower, the activity log says so on screen, and a sale of an unknown code lands in the error log.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

class SalesEndToEnd : public test::E2eWorld {};

TEST_F(SalesEndToEnd, RungUpSaleBecomesOneDocumentAndLowersTheStock) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(20);
  const auto dir = period();
  ASSERT_FALSE(dir.empty());

  const auto [indeks, kod13, stock_before] = plain_article();
  ASSERT_FALSE(kod13.empty());
  const size_t documents_before = rows(dir / "dowod.dbf", {"RD", "NRD"}).size();

  // Two pieces of that article for 5.00 in all, and one of a code no stock row has.
  std::ofstream(work_ / "kortosim_cp1_sales.txt")
      << "S#" << kod13 << ";TOWAR;500;2000;A;10:00:00;\n"
      << "S#9999999999994;NIEZNANY;100;1000;A;10:00:01;\n";

  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for(" odebrano SD", 60)) << tmux_.capture();
  ASSERT_TRUE(tmux_.wait_for("5.00", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);

  // One new "SD " header, and exactly one line of it: the article, 2 pieces.
  const auto headers = rows(dir / "dowod.dbf", {"RD", "NRD", "KWOTA"});
  ASSERT_EQ(headers.size(), documents_before + 1);
  const auto& header = headers.back();
  EXPECT_EQ(header[0], "SD");
  EXPECT_DOUBLE_EQ(std::stod(header[2]), 5.00);
  int lines = 0;
  for (const auto& r : rows(dir / "dow.dbf", {"RD", "NRD", "INDEKS", "ILOSC"})) {
    if (r[0] == "SD" && r[1] == header[1]) {
      ++lines;
      EXPECT_EQ(r[2], indeks);
      EXPECT_DOUBLE_EQ(std::stod(r[3]), 2.0);
    }
  }
  EXPECT_EQ(lines, 1);

  for (const auto& r : rows(dir / "as.dbf", {"MAG", "INDEKS", "ILOSC"})) {
    if (r[0] == "1" && r[1] == indeks) {
      EXPECT_DOUBLE_EQ(std::stod(r[2]), stock_before - 2);
    }
  }
  EXPECT_NE(file("5471erro.txt").find("9999999999994"), std::string::npos);
}

}  // namespace
}  // namespace rd
