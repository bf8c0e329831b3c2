// The real program with a stand-in driver that writes the sales file as some drivers do: lines
// ended by LF alone are posted whole, and a driver that writes the very same bytes again at the
// next readout has them posted again (the same sale made in two cycles), with a word about it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

class SalesFileEndToEnd : public test::E2eWorld {
 protected:
  // Two articles of warehouse 1 with 13-digit codes that are not in-store "28" codes.
  void pick_articles() {
    const auto dir = period();
    ASSERT_FALSE(dir.empty());
    for (const auto& r : rows(dir / "as.dbf", {"MAG", "INDEKS", "KOD13"})) {
      if (r[0] == "1" && r[2].size() == 13 && r[2].rfind("28", 0) != 0) codes_.push_back(r[2]);
      if (codes_.size() == 2) break;
    }
    ASSERT_EQ(codes_.size(), 2u);
  }
  // The stand-in "kortodrv.exe": a readout copies `sales` into the sales file (every time, or
  // only the first time); an article upload succeeds without a word.
  void stand_in_driver(const std::string& sales, bool every_readout) {
    std::ofstream(work_ / "stand_in_sales.txt", std::ios::binary) << sales;
    std::ofstream script(work_ / "kortodrv.exe");
    script << "#!/bin/sh\n"
           << "grep -q '^S;U;2' data_in.txt 2>/dev/null || exit 0\n"
           << (every_readout ? "" : "[ -e stand_in_done ] && exit 0\n")
           << "cp stand_in_sales.txt data_out.txt\n"
           << "touch stand_in_done\n";
    script.close();
    std::filesystem::permissions(work_ / "kortodrv.exe", std::filesystem::perms::owner_all);
  }
  // The "SD " headers of the period and how many lines each has.
  std::vector<std::pair<std::string, int>> documents() {
    const auto dir = period();
    std::vector<std::pair<std::string, int>> out;
    for (const auto& h : rows(dir / "dowod.dbf", {"RD", "NRD", "KWOTA"})) {
      if (h[0] == "SD") out.emplace_back(h[1] + " " + h[2], 0);
    }
    for (const auto& l : rows(dir / "dow.dbf", {"RD", "NRD"})) {
      for (auto& [name, lines] : out) {
        if (l[0] == "SD" && name.rfind(l[1] + " ", 0) == 0) ++lines;
      }
    }
    return out;
  }
  std::vector<std::string> codes_;
};

TEST_F(SalesFileEndToEnd, SalesFileWithLfOnlyLineEndsIsPostedWhole) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(20);
  pick_articles();
  const size_t before = documents().size();
  stand_in_driver("S#" + codes_[0] + ";TOWAR;500;2000;A;10:00:00;\n" + "S#" + codes_[1] +
                      ";TOWAR;300;1000;A;10:00:01;\n",
                  false);
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for(" odebrano SD", 60)) << tmux_.capture();
  ASSERT_TRUE(tmux_.wait_for("8.00", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
  const auto after = documents();
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().second, 2);  // both sales, as two lines
  EXPECT_NE(after.back().first.find("8.0"), std::string::npos) << after.back().first;
  EXPECT_EQ(file("5471erro.txt").find("Nie odebrano"), std::string::npos);
}

TEST_F(SalesFileEndToEnd, DriverRewritingTheSameBytesIsPostedAgain) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(20);
  pick_articles();
  const size_t before = documents().size();
  const std::string line = "S#" + codes_[0] + ";TOWAR;500;2000;A;10:00:00;";
  stand_in_driver(line + "\r\n", true);
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for(" odebrano SD", 60)) << tmux_.capture();
  // The next cycle's readout writes the same bytes again: the same sale made again, posted, and
  // the activity log says the sales are the same as in the first document.
  ASSERT_TRUE(tmux_.wait_for("taka sama jak w SD", 60)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(90)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
  const auto after = documents();
  ASSERT_GE(after.size(), before + 2);
  EXPECT_EQ(after[before].second, 1);
  EXPECT_EQ(after[before + 1].second, 1);
  EXPECT_EQ(file("5471erro.txt").find("Nie odebrano"), std::string::npos);
}

}  // namespace
}  // namespace rd
