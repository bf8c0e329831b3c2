// The article list through the real program and the register simulator: the first cycle sends
// every qualifying article, a refused line sets its article aside in "as3x.dbf" and the lines
// after it travel again at the next cycle, Alt+W resends the refused article, a price changed by
// another station travels alone at the next cycle, and F9 makes the next cycle send the whole list
// again.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "e2e/e2e_world.h"

namespace rd {
namespace {

class UploadEndToEnd : public test::E2eWorld {
 protected:
  // Runs of the driver's send command line so far (the simulator logs one line per run).
  int sends() const {
    std::istringstream in(file("kortosim_log.txt"));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.find("if=data_in.txt cp=1") != std::string::npos) ++n;
    }
    return n;
  }
  bool wait_sends(int count, double seconds) {
    return test::TmuxSession::wait_until([&] { return sends() >= count; }, seconds);
  }
  static int lines_of(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
  }
  // Ledger rows of register 01: the articles the register is taken to hold.
  size_t ledger_rows() const {
    size_t n = 0;
    for (const auto& r : rows(work_ / "as5471.dbf", {"PKASA"})) n += r[0] == "01";
    return n;
  }
  // Article lines in the simulator's memory of register 01.
  size_t register_articles() const { return lines_of(file("kortosim_cp1_plu.txt")); }
};

TEST_F(UploadEndToEnd, SendsRefusesResendsAndSendsAllAgainAfterF9) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(30);
  const auto dir = period();
  ASSERT_FALSE(dir.empty());
  std::ofstream(work_ / "kortosim_cp1.txt") << "once refuse-line 5\n";

  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(wait_sends(1, 60)) << tmux_.capture();
  // The refused line's article is set aside; lines 2 to 4 stay stored in the register.
  ASSERT_TRUE(test::TmuxSession::wait_until(
      [&] { return std::filesystem::exists(work_ / "as3x.dbf"); }, 5));
  EXPECT_EQ(rows(work_ / "as3x.dbf", {"PKASA"}).size(), 1u);

  // The next cycle sends the lines after the refused one again. The refused article itself stays
  // in the ledger as sent and travels with Alt+W, which then erases the emptied "as3x.dbf".
  ASSERT_TRUE(wait_sends(2, 40)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"M-w"}));
  ASSERT_TRUE(wait_sends(3, 20)) << tmux_.capture();
  EXPECT_TRUE(test::TmuxSession::wait_until(
      [&] { return !std::filesystem::exists(work_ / "as3x.dbf"); }, 5));
  // Now the register holds one article for every ledger row of register 01.
  const size_t held = ledger_rows();
  ASSERT_GT(held, 10u);
  EXPECT_EQ(register_articles(), held);

  // Another station changes the price of one article the register holds: the next cycle sends
  // exactly that article.
  std::set<std::string> held_codes;
  for (const auto& r : rows(work_ / "as5471.dbf", {"PKASA", "KOD13"})) {
    if (r[0] == "01") held_codes.insert(r[1]);
  }
  const auto stock = rows(dir / "as.dbf", {"MAG", "KOD13"});
  size_t record = 0;
  for (size_t i = 0; i < stock.size() && record == 0; ++i) {
    if (stock[i][0] == "1" && held_codes.count(stock[i][1])) record = i + 1;
  }
  ASSERT_NE(record, 0u);
  ASSERT_EQ(std::system(
                ("/usr/bin/python3 " +
                 test::TmuxSession::quote(std::string(RD_SOURCE_DIR) + "/tests/e2e/set_price.py") +
                 " " + test::TmuxSession::quote((dir / "as.dbf").string()) + " " +
                 std::to_string(record) + " 4321.99")
                    .c_str()),
            0);
  ASSERT_TRUE(wait_sends(4, 40)) << tmux_.capture();
  const std::string upload = file("data_in.txt");
  EXPECT_EQ(lines_of(upload), 2) << upload;
  EXPECT_NE(upload.find(";432199;"), std::string::npos) << upload;

  // F9 forgets what was sent: the next cycle's upload carries the whole list again.
  ASSERT_TRUE(tmux_.send_keys({"F9"}));
  ASSERT_TRUE(wait_sends(5, 40)) << tmux_.capture();
  EXPECT_EQ(lines_of(file("data_in.txt")), 1 + static_cast<int>(held));

  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(60)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
}

// A register that refuses one article (the simulator's "once refuse-code" control line): the
// cycle of that send says so in the activity log, naming the register, the code and Alt+W, and
// the error log keeps a record of it.
TEST_F(UploadEndToEnd, RefusedArticleIsAnnouncedInTheActivityLogAtThatCycle) {
  if (!dbfread_available()) GTEST_SKIP() << "python3-dbfread missing";
  make_database(30);
  const auto dir = period();
  ASSERT_FALSE(dir.empty());
  // An article of warehouse 1 at the standard VAT rate with a full 13-digit code: it is sent.
  std::string code;
  for (const auto& r : rows(dir / "as.dbf", {"MAG", "KOD13", "CENA2", "PODATEK0"})) {
    if (r[0] == "1" && r[1].size() == 13 && r[1][0] != '0' && r[3] == "23" && std::stod(r[2]) > 0) {
      code = r[1];
      break;
    }
  }
  ASSERT_FALSE(code.empty());
  std::ofstream(work_ / "kortosim_cp1.txt") << "once refuse-code " << code << "\n";

  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(wait_sends(1, 60)) << tmux_.capture();
  const std::string announced = "kasa 01 odrzuciła towar " + code + " - Alt+W wyśle go ponownie";
  EXPECT_TRUE(tmux_.wait_for(announced, 10)) << tmux_.capture();
  // Before the next cycle: the line belongs to the cycle of the refused send.
  EXPECT_EQ(sends(), 1);
  EXPECT_NE(file("5471erro.txt").find("odrzuci"), std::string::npos);

  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(60)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);
}

}  // namespace
}  // namespace rd
