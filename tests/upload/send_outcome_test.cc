// What the register ends up holding after refusals, price changes and Alt+W, and what the
// operator is told about refused articles and failed sends. The cycle's upload steps run with the
// program's own routines against a register played by the test: it stores each accepted line by
// its article code and refuses the codes it is told to, as the driver reports it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/register_cycle.h"
#include "core/error_note.h"
#include "exchange/activity_log.h"
#include "platform/cp852.h"
#include "support/decimal_of.h"
#include "upload/resend.h"
#include "upload/send_report.h"
#include "upload_world.h"

using namespace rd::platform::decimal_literals;

namespace rd {
namespace {

using test::RegisterRow;
using test::StockRow;

const RegisterRow kRegister01{"01", "Stoisko 1", 1, "    "};
const std::string kBread = "5900000000001";
const std::string kMilk = "5900000000002";

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t semi; (semi = line.find(';', start)) != std::string::npos; start = semi + 1) {
    out.push_back(line.substr(start, semi - start));
  }
  return out;
}

// Register 01 with two articles, bread at 11.11 and milk at 3.50, and the register's memory.
class RegisterLink {
 public:
  RegisterLink() {
    StockRow bread, milk;
    bread.kod13 = kBread, bread.indeks = "00000001", bread.nazwa = "CHLEB", bread.cena2 = 11.11_dec;
    milk.kod13 = kMilk, milk.indeks = "00000002", milk.nazwa = "MLEKO", milk.cena2 = 3.5_dec;
    world.make_database({bread, milk}, {kRegister01});
    world.processes.action = [this](const std::string& command) { return play_register(command); };
  }

  // The register: the upload's lines from line 2 on, stored by code until the first refused one.
  platform::ProcessResult play_register(const std::string& command) {
    platform::ProcessResult r;
    r.started = true;
    r.exit_code = 0;
    if (command.find("af=T") != std::string::npos) return r;
    std::string answer;
    const std::vector<std::string> lines = world.upload_lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string code = fields(lines[i]).at(2);
      if (refuse.count(code)) {
        answer = "BLAD;" + std::to_string(i + 2) + ";odrzucony towar\r\n";
        break;
      }
      memory[code] = test::rtrim(lines[i]);
    }
    refuse.clear();  // a refusal holds for one send
    world.fs().write_file("error.txt", answer);
    ++sends;
    return r;
  }

  // The upload part of one cycle for register 01: build, send, driver error, recovery.
  void cycle() {
    world.open_for(kRegister01);
    build_register_upload(world.link);
    send_and_recover(world.link);
    ZAMKNIECIE_ZB(world.ctx);
  }

  void set_price(const std::string& code, double price) {
    auto stock = tables::open_table(world.env, "24\\05\\as", "as", false);
    ASSERT_TRUE(stock);
    ASSERT_TRUE(stock->locate([&](tables::Table& t) { return t.get_string("KOD13") == code; }));
    ASSERT_TRUE(stock->lock_record());
    stock->replace("CENA2", tables::Value::N(test::decimal_of(price)));
    stock->unlock();
  }

  // The price field of the line the register holds for `code` ("" when it holds none).
  std::string held_price(const std::string& code) {
    auto it = memory.find(code);
    return it == memory.end() ? "" : fields(it->second).at(5);
  }

  test::UploadWorld world;
  std::set<std::string> refuse;               // codes the next send refuses
  std::map<std::string, std::string> memory;  // code -> article line held by the register
  int sends = 0;
};

class SendOutcome : public ::testing::Test, public RegisterLink {};

TEST(SendOutcomeTable, AltWNeverPutsTheRegisterBackToAnOutdatedLine) {
  struct Case {
    const char* name;
    double second_price;            // the bread's price before the second cycle (11.11: unchanged)
    bool refused_again;             // the second cycle's bread line is refused too
    const char* price_after_alt_w;  // what the register holds for the bread in the end
    int sends_by_alt_w;             // driver runs of Alt+W
  };
  const Case cases[] = {
      {"changed and accepted", 12.12, false, "1212", 0},
      {"unchanged: resent as before", 11.11, false, "1111", 1},
      {"changed and refused again", 12.12, true, "1212", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterLink link;
    link.refuse = {kBread};
    link.cycle();  // the bread at 11.11 is refused and set aside
    ASSERT_EQ(link.world.read_article_table("AS3X").size(), 1u);
    link.set_price(kBread, c.second_price);
    if (c.refused_again) link.refuse = {kBread};
    link.cycle();
    const int before = link.sends;
    ASSERT_TRUE(TWORZ_UX(link.world.ctx, link.world.link.log));
    EXPECT_EQ(link.sends - before, c.sends_by_alt_w);
    EXPECT_EQ(link.held_price(kBread), c.price_after_alt_w);
    EXPECT_TRUE(link.world.read_article_table("AS3X").empty());
    // The next cycle sends what the ledger lacks (the milk, after a refused bread line) and the
    // bread stays: what the ledger holds is what the register holds.
    link.cycle();
    EXPECT_EQ(link.held_price(kBread), c.price_after_alt_w);
    EXPECT_EQ(link.held_price(kMilk), "350");
    for (const test::LedgerRow& row : link.world.read_article_table("AS5471")) {
      EXPECT_EQ(test::rtrim(row.tekst), link.memory[fields(row.tekst).at(2)]);
    }
  }
}

TEST_F(SendOutcome, OutdatedLineIsDroppedEvenWhenTheResendOfTheOthersFails) {
  refuse = {kBread, kMilk};
  cycle();  // bread refused (line 2): milk after it is sent again by the next cycle
  refuse = {kMilk};
  cycle();  // milk refused too; both held now
  ASSERT_EQ(world.read_article_table("AS3X").size(), 2u);
  set_price(kBread, 12.12);
  cycle();  // the new bread line goes through
  refuse = {kMilk};
  ASSERT_TRUE(TWORZ_UX(world.ctx, world.link.log));  // only the milk travels, and is refused again
  EXPECT_EQ(held_price(kBread), "1212");
  const std::vector<test::LedgerRow> held = world.read_article_table("AS3X");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(test::rtrim(held[0].kod13), kMilk);
}

// --- announcements -------------------------------------------------------------------------

std::string log_line(test::UploadWorld& world, int n) { return world.link.log.TEKST[n].substr(8); }

TEST_F(SendOutcome, RefusedArticleIsAnnouncedOnScreenAndInTheErrorLog) {
  refuse = {kMilk};
  cycle();
  ASSERT_EQ(world.link.log.LINIA, 1);
  const std::string expected =
      cp852(" kasa 01 odrzuciła towar ") + kMilk + cp852(" - Alt+W wyśle go ponownie");
  EXPECT_EQ(log_line(world, 1), expected);
  EXPECT_EQ(world.screen.text(6).substr(0, world.link.log.TEKST[1].size()),
            world.link.log.TEKST[1]);
  const std::string log = world.file("5471erro.txt");
  EXPECT_TRUE(log.starts_with("\r\nNie wyslano 10:00 15.05\r\n")) << log;
  EXPECT_NE(log.find(cp852("Kasa 01 odrzuciła towar (Alt+W wyśle go ponownie): I#00;1;") + kMilk),
            std::string::npos)
      << log;
}

TEST_F(SendOutcome, FailedSendIsAnnouncedWithTheDriverTextShortenedAndWholeInTheLog) {
  const std::string driver_text =
      "Brak odpowiedzi z kasy na porcie COM1 po 20000 ms; sprawdz kabel, zasilanie i ustawienia "
      "predkosci transmisji";
  world.processes.action = [&](const std::string&) {
    world.fs().write_file("error.txt", driver_text + "\r\n");
    platform::ProcessResult r;
    r.started = true;
    return r;
  };
  cycle();
  cycle();  // the same failure again: a second line on screen, but not a second record
  ASSERT_EQ(world.link.log.LINIA, 2);
  const std::string line = log_line(world, 1);
  EXPECT_TRUE(line.starts_with(cp852(" kasa 01 - błąd wysyłania: Brak odpowiedzi z kasy"))) << line;
  EXPECT_TRUE(line.ends_with("...")) << line;
  EXPECT_LE(world.link.log.TEKST[1].size(), 80u);
  EXPECT_EQ(world.file("5471erro.txt"),
            cp852("\r\nNie wyslano 10:00 15.05\r\nKasa 01 - błąd wysyłania towarów: ") +
                driver_text + "\r\n");
  // Nothing is set aside: the lines of the failed send travel again with the next build.
  EXPECT_TRUE(world.read_article_table("AS3X").empty());
}

TEST_F(SendOutcome, DriverThatCannotStartIsAnnouncedInPolishWithTheReasonInTheLog) {
  world.processes.action = [](const std::string&) {
    platform::ProcessResult r;
    r.started = false;
    r.error = "program not found in the working directory or on PATH";
    return r;
  };
  cycle();
  ASSERT_EQ(world.link.log.LINIA, 1);
  EXPECT_EQ(log_line(world, 1),
            cp852(" nie można uruchomić kortodrv.exe - przyczyna w 5471ERRO.TXT"));
  EXPECT_EQ(world.file("5471erro.txt"),
            cp852("\r\nNie uruchomiono kortodrv.exe 10:00 15.05\r\n") +
                "kortodrv.exe if=data_in.txt cp=1 ct=20000 cs=9600: program not found in the "
                "working directory or on PATH\r\n");
}

TEST_F(SendOutcome, NothingIsAnnouncedWhenTheSendWentThrough) {
  cycle();
  cycle();  // nothing changed: no send at all
  EXPECT_EQ(sends, 1);
  EXPECT_EQ(world.link.log.LINIA, 0);
  EXPECT_EQ(world.file("5471erro.txt"), "");
  EXPECT_EQ(held_price(kBread), "1111");
}

}  // namespace
}  // namespace rd
