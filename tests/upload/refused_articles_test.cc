// The refused-article recovery, the resend of held articles (Alt+W) and the removal of one
// register's ledger rows (the register editor's F9).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/register_cycle.h"
#include "platform/cp852.h"
#include "upload/ledger.h"
#include "upload/refused_recovery.h"
#include "upload/resend.h"
#include "upload_world.h"

namespace rd {
namespace {

using test::LedgerRow;
using test::RegisterRow;

std::string line_of(const std::string& code) {
  return "I#00;1;" + code + ";0;" + std::string(40, 'N') + ";100;A;3;11100;01;00;;00;0;";
}

LedgerRow row(const std::string& pkasa, const std::string& code, int licznik) {
  std::string kod13 = code;
  kod13.resize(13, ' ');
  std::string tekst = line_of(code);
  tekst.resize(100, ' ');
  return {pkasa, kod13, tekst, licznik};
}

std::vector<LedgerRow> sorted(std::vector<LedgerRow> rows) {
  std::sort(rows.begin(), rows.end(), [](const LedgerRow& a, const LedgerRow& b) {
    return a.pkasa + a.kod13 < b.pkasa + b.kod13;
  });
  return rows;
}

// A ledger after a build for register 01 that wrote six lines (codes 11..16, numbered 1..6),
// with an older row of 01 and rows of register 02 not written by it. Codes descend in index
// order, so the numbers are given against that order as the build would not: the recovery must
// go by LICZNIK, not by position.
std::vector<LedgerRow> ledger_after_build() {
  return {row("01", "16", 1), row("01", "11", 2), row("01", "15", 3),
          row("01", "12", 4), row("01", "14", 5), row("01", "13", 6),
          row("01", "10", 0), row("02", "12", 0), row("02", "15", 0)};
}

std::vector<LedgerRow> without(std::vector<LedgerRow> rows, std::vector<std::string> codes01) {
  std::erase_if(rows, [&](const LedgerRow& r) {
    return r.pkasa == "01" &&
           std::find(codes01.begin(), codes01.end(), test::rtrim(r.kod13)) != codes01.end();
  });
  return rows;
}

TEST(RefusedRecovery, LineNumberParsing) {
  struct Case {
    const char* text;
    std::optional<long long> number;
  };
  const Case cases[] = {
      {"E;5;x", 5},
      {"Odmowa;   5abc;x", 5},
      {"E;5", std::nullopt},
      {"E;;5;", std::nullopt},
      {"no separator", std::nullopt},
      {"E;abc;x", 0},
      {"E;-3;x", -3},
      {"E; 12 ;", 12},
      // Only the 30 characters after the first ";" are looked at.
      {"E;                              7;x", std::nullopt},
      {"E;                            7;x", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(refused_line_number(c.text), c.number) << c.text;
}

struct RecoveryCase {
  const char* error_text;
  std::vector<std::string> set_aside;  // codes of register 01 copied into the rejected table
  std::vector<std::string> removed;    // codes of register 01 gone from the ledger
};

TEST(RefusedRecovery, SetsAsideTheRefusedArticleAndForgetsTheLinesAfterIt) {
  const std::vector<std::string> kAllOfThisUpload = {"16", "11", "15", "12", "14", "13"};
  const RecoveryCase cases[] = {
      {"E;5;x", {"12"}, {"14", "13"}},                    // line 5 = LICZNIK 4
      {"E;  5 wiersz;x", {"12"}, {"14", "13"}},           // leading blanks, text after the number
      {"E;7;x", {"13"}, {}},                              // the last line: nothing after it
      {"E;2;x", {"16"}, {"11", "15", "12", "14", "13"}},  // the first article line
      {"E;8;x", {}, {}},                                  // past the last line: nothing changes
      {"E;99;x", {}, {}},
      // Below 2 (the header, or no positive number) and no number at all: no article is named,
      // so whether any line reached the register is unknown; every line of this upload is
      // forgotten and sent again, nothing is set aside.
      {"E;1;x", {}, kAllOfThisUpload},
      {"E;0;x", {}, kAllOfThisUpload},
      {"E;-4;x", {}, kAllOfThisUpload},
      {"E;abc;x", {}, kAllOfThisUpload},
      {"E;;x", {}, kAllOfThisUpload},
      {"Brak polaczenia", {}, kAllOfThisUpload},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.error_text);
    test::UploadWorld world;
    world.make_article_table("AS5471", ledger_after_build());
    world.make_article_table("AS3X", {row("02", "99", 0)});
    ODZYSK_ODRZUCONYCH(world.ctx, c.error_text);

    EXPECT_EQ(sorted(world.read_article_table("AS5471")),
              sorted(without(ledger_after_build(), c.removed)));
    std::vector<LedgerRow> rejected = {row("02", "99", 0)};
    for (const std::string& code : c.set_aside) rejected.push_back(row("01", code, 0));
    EXPECT_EQ(sorted(world.read_article_table("AS3X")), sorted(rejected));
    EXPECT_TRUE(world.errors.empty()) << world.errors.front();
    EXPECT_FALSE(world.fs().exists("xxx3.dbf"));
  }
}

TEST(RefusedRecovery, RejectedTableHeldElsewhereStillForgetsTheLaterLines) {
  test::UploadWorld world;
  world.make_article_table("AS5471", ledger_after_build());
  world.make_article_table("AS3X", {});
  auto other = tables::open_table(world.env, "as3x", "other", true);
  ASSERT_TRUE(other);
  ODZYSK_ODRZUCONYCH(world.ctx, "E;5;x");
  other.reset();
  EXPECT_EQ(sorted(world.read_article_table("AS5471")),
            sorted(without(ledger_after_build(), {"14", "13"})));
  EXPECT_TRUE(world.read_article_table("AS3X").empty());
}

TEST(RefusedRecovery, LedgerHeldElsewhereOrMissingChangesNothing) {
  test::UploadWorld world;
  ODZYSK_ODRZUCONYCH(world.ctx, "E;5;x");  // no ledger at all
  EXPECT_FALSE(world.fs().exists("as5471.dbf"));
  EXPECT_TRUE(world.errors.empty());

  world.make_article_table("AS5471", ledger_after_build());
  world.make_article_table("AS3X", {});
  {
    auto other = tables::open_table(world.env, "as5471", "other", true);
    ASSERT_TRUE(other);
    ODZYSK_ODRZUCONYCH(world.ctx, "E;5;x");
  }
  EXPECT_EQ(world.read_article_table("AS5471"), ledger_after_build());
  EXPECT_TRUE(world.read_article_table("AS3X").empty());
}

TEST(RefusedRecovery, UnsentLinesAreForgottenWhenTheSendNeverReachedTheRegister) {
  test::UploadWorld world;
  EXPECT_FALSE(forget_unsent_lines(world.ctx));  // no ledger
  world.make_article_table("AS5471", ledger_after_build());
  world.make_article_table("AS3X", {});
  EXPECT_TRUE(forget_unsent_lines(world.ctx));
  EXPECT_EQ(sorted(world.read_article_table("AS5471")),
            sorted(without(ledger_after_build(), {"16", "11", "15", "12", "14", "13"})));
  EXPECT_TRUE(world.read_article_table("AS3X").empty());
}

// --- the resend ------------------------------------------------------------------------------

class Resend : public ::testing::Test {
 protected:
  void SetUp() override {
    world.make_database({}, {{"01", "Stoisko 1", 1, "    "},
                             {"02", "", 2, "    "},  // no description: never served
                             {"03", "Stoisko 3", 3, "    "}});
    // The driver answers per COM port: the port's text goes into ERROR.TXT; it records what it
    // was given.
    world.processes.action = [this](const std::string& command) {
      std::string upload = world.file("data_in.txt");
      given[command] = upload;
      std::string port = command.substr(command.find("cp=") + 3, 1);
      world.fs().write_file("error.txt", answers[port]);
      platform::ProcessResult r;
      r.started = true;
      r.exit_code = 0;
      return r;
    };
  }

  // Rows set aside after refusals; the ledger holds the same lines, as the recovery leaves it
  // while the articles stay unchanged.
  void hold(const std::vector<LedgerRow>& rows) {
    world.make_article_table("AS3X", rows);
    world.make_article_table("AS5471", rows);
  }

  static std::string command(int port) {
    return "kortodrv.exe if=data_in.txt cp=" + std::to_string(port) + " ct=20000 cs=9600";
  }

  test::UploadWorld world;
  std::map<std::string, std::string> answers;  // port -> ERROR.TXT after the run
  std::map<std::string, std::string> given;    // command line -> upload file at the run
};

TEST_F(Resend, FailureForOneRegisterKeepsOnlyItsRowsAndHeldLinesTravelWhole) {
  hold({row("01", "21", 0), row("03", "31", 0), row("01", "22", 0)});
  answers["1"] = "Blad;2;odmowa\r\n";
  answers["3"] = "";
  EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));

  ASSERT_EQ(world.processes.calls, (std::vector<std::string>{command(1), command(3)}));
  // Code descending within the register; each TEKST with all its 100 characters.
  std::string tekst21 = line_of("21"), tekst22 = line_of("22"), tekst31 = line_of("31");
  tekst21.resize(100, ' ');
  tekst22.resize(100, ' ');
  tekst31.resize(100, ' ');
  EXPECT_EQ(given[command(1)], "S;I;1; ; ;\r\n" + tekst22 + "\r\n" + tekst21 + "\r\n");
  EXPECT_EQ(given[command(3)], "S;I;1; ; ;\r\n" + tekst31 + "\r\n");
  EXPECT_EQ(sorted(world.read_article_table("AS3X")),
            sorted({row("01", "21", 0), row("01", "22", 0)}));
  EXPECT_FALSE(world.fs().exists("temp33.dbf"));
  EXPECT_EQ(world.ctx.areas.current(), nullptr);  // every table closed
  EXPECT_EQ(world.screen.text(22), std::string(80, ' '));
}

TEST_F(Resend, AllSentErasesTheEmptiedTable) {
  hold({row("01", "21", 0), row("03", "31", 0)});
  answers["1"] = "ok\r\n";  // five bytes or fewer count as success
  EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));
  EXPECT_EQ(world.processes.calls.size(), 2u);
  EXPECT_FALSE(world.fs().exists("as3x.dbf"));
  EXPECT_FALSE(world.fs().exists("as3x.ntx"));
}

TEST_F(Resend, NothingHeldRunsNoDriverAndErasesTheTable) {
  world.make_article_table("AS3X", {});
  EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));
  EXPECT_TRUE(world.processes.calls.empty());
  EXPECT_EQ(world.file("data_in.txt"), "S;I;1; ; ;\r\n");
  EXPECT_FALSE(world.fs().exists("as3x.dbf"));
}

TEST_F(Resend, DriverThatCannotStartKeepsTheRows) {
  hold({row("01", "21", 0)});
  world.fs().write_file("error.txt", "");  // what an earlier, successful run left
  world.processes.action = [](const std::string&) {
    platform::ProcessResult r;
    r.started = false;
    r.error = "not found";
    return r;
  };
  EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));
  EXPECT_EQ(world.read_article_table("AS3X"), (std::vector<LedgerRow>{row("01", "21", 0)}));
}

// A driver that hangs for one register is ended at its limit: that register's rows stay held and
// the error log says so; the next register is served as usual.
TEST_F(Resend, HungDriverIsEndedAndKeepsItsRegistersRows) {
  hold({row("01", "21", 0), row("03", "31", 0)});
  world.processes.clock = &world.clock;
  world.processes.never_ends = [](const std::string& command) {
    return command.find(" cp=1 ") != std::string::npos;
  };
  EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));
  EXPECT_EQ(world.processes.ended, 1);
  EXPECT_EQ(world.processes.calls.size(), 2u);
  EXPECT_EQ(world.read_article_table("AS3X"), (std::vector<LedgerRow>{row("01", "21", 0)}));
  EXPECT_NE(
      world.file("5471erro.txt").find(cp852("Przerwane wysyłanie odrzuconych kartotek do kasy 01")),
      std::string::npos);
}

TEST_F(Resend, TableHeldByAnotherStationSendsNothingAndKeepsTheRows) {
  // The held lines are checked against the ledger, so a ledger held elsewhere stops the resend as
  // the rejected-articles table does.
  for (const char* table : {"as3x", "as5471"}) {
    SCOPED_TRACE(table);
    hold({row("01", "21", 0), row("03", "31", 0)});
    std::string shown;
    world.keys.on_wait = [&](double) { shown += world.screen.text(17) + "|"; };
    {
      auto other = tables::open_table(world.env, table, "other", true);
      ASSERT_TRUE(other);
      EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));
    }
    EXPECT_TRUE(world.processes.calls.empty());
    EXPECT_NE(shown.find("PROBLEMY Z " + std::string(table) + ".dbf"), std::string::npos);
    EXPECT_EQ(world.read_article_table("AS3X").size(), 2u);
  }
}

// Each Alt+W ends with one activity-log line per described register: what it sent, or which
// article the register refused again.
TEST_F(Resend, EachRegisterIsAnsweredInTheActivityLog) {
  const std::vector<LedgerRow> three = {row("01", "21", 0), row("01", "22", 0), row("03", "31", 0)};
  struct Case {
    const char* name;
    std::vector<LedgerRow> held;
    std::string answer1;  // ERROR.TXT after the send to register 01 (port 1)
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing held",
       {},
       "",
       {cp852(" kasa 01 - Alt+W: nic nie czeka na wysłanie"),
        cp852(" kasa 03 - Alt+W: nic nie czeka na wysłanie")}},
      {"all sent",
       three,
       "",
       {cp852(" kasa 01 - Alt+W: wysłano odrzucone kartoteki: 2"),
        cp852(" kasa 03 - Alt+W: wysłano odrzucone kartoteki: 1")}},
      // Line 3 of 01's upload is its second held line: code 21 (codes go descending).
      {"one refused again",
       three,
       "Blad;3;odmowa\r\n",
       {cp852(" kasa 01 znów odrzuciła towar 21 - czeka (Alt+W)"),
        cp852(" kasa 03 - Alt+W: wysłano odrzucone kartoteki: 1")}},
      {"refused without a held line named",
       three,
       "Blad;9;odmowa\r\n",
       {cp852(" kasa 01 - Alt+W: błąd wysyłania: Blad;9;odmowa"),
        cp852(" kasa 03 - Alt+W: wysłano odrzucone kartoteki: 1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold(c.held);
    answers["1"] = c.answer1;
    world.link.log.LINIA = 0;
    EXPECT_TRUE(TWORZ_UX(world.ctx, world.link.log));
    std::vector<std::string> lines;
    for (int i = 1; i <= world.link.log.LINIA; ++i)
      lines.push_back(world.link.log.TEKST[i].substr(8));
    EXPECT_EQ(lines, c.lines);
  }
}

// --- one register's ledger rows (F9 of the register editor) --------------------------------

TEST(RegisterLedgerRemoval, RemovesExactlyThatRegistersRows) {
  test::UploadWorld world;
  EXPECT_EQ(USUN_KASE_Z_AS5471(world.ctx, "01"), LedgerRowsRemoval::kNoLedger);
  world.make_article_table("AS5471", ledger_after_build());
  world.make_article_table("AS3X", {row("01", "21", 0)});
  world.ctx.areas.select(7);
  EXPECT_EQ(USUN_KASE_Z_AS5471(world.ctx, "01"), LedgerRowsRemoval::kRemoved);
  EXPECT_EQ(world.ctx.areas.selected(), 7);
  EXPECT_EQ(sorted(world.read_article_table("AS5471")),
            sorted({row("02", "12", 0), row("02", "15", 0)}));
  EXPECT_EQ(world.read_article_table("AS3X").size(), 1u);  // not touched
  EXPECT_FALSE(world.fs().exists("brenk60.dbf"));
  // A register without rows: the ledger is rewritten unchanged.
  EXPECT_EQ(USUN_KASE_Z_AS5471(world.ctx, "05"), LedgerRowsRemoval::kRemoved);
  EXPECT_EQ(world.read_article_table("AS5471").size(), 2u);
  // Held by another station: nothing changes, and it is said why.
  auto other = tables::open_table(world.env, "as5471", "other", true);
  platform::FileError why;
  EXPECT_EQ(USUN_KASE_Z_AS5471(world.ctx, "02", &why), LedgerRowsRemoval::kNotRemoved);
  EXPECT_EQ(why.kind, platform::FileErrorKind::kInUse);
  other.reset();
  EXPECT_EQ(world.read_article_table("AS5471").size(), 2u);
}

// The copy cannot take the ledger's place (another user's file, a share that refuses renames):
// the register's rows are not reported removed while they are still there.
TEST(RegisterLedgerRemoval, LedgerThatCannotBeReplacedKeepsItsRowsAndSaysWhy) {
  test::UploadWorld world;
  world.make_article_table("AS5471", ledger_after_build());
  world.faults.fail_file("as5471.dbf", test::FaultFileSystem::Point::kRemove, EACCES);
  platform::FileError why;
  EXPECT_EQ(USUN_KASE_Z_AS5471(world.ctx, "01", &why), LedgerRowsRemoval::kNotRemoved);
  EXPECT_EQ(why.kind, platform::FileErrorKind::kNoPermission);
  EXPECT_EQ(sorted(world.read_article_table("AS5471")), sorted(ledger_after_build()));
  // The copy is left, not erased: its rows are the ledger's without register 01.
  EXPECT_TRUE(world.fs().exists("brenk60.dbf"));
}

}  // namespace
}  // namespace rd

namespace rd {
namespace {

// The cycle's send step with a driver that cannot be started, that hangs (ended at its limit) or
// that a signal ends: the lines the build entered in the ledger as sent are forgotten, so the next
// build sends them again; a cut run is noted in the error log.
TEST(SendStep, DriverThatCannotStartOrIsCutLeavesTheLinesToBeSentAgain) {
  enum class Driver { kCannotStart, kHangs, kSignal };
  for (const Driver driver : {Driver::kCannotStart, Driver::kHangs, Driver::kSignal}) {
    SCOPED_TRACE(static_cast<int>(driver));
    test::UploadWorld world;
    world.make_article_table("AS5471", ledger_after_build());
    world.make_article_table("AS3X", {});
    world.processes.clock = &world.clock;
    world.processes.never_ends = [&](const std::string&) { return driver == Driver::kHangs; };
    world.processes.action = [&](const std::string&) {
      platform::ProcessResult r;
      r.started = driver != Driver::kCannotStart;
      if (driver == Driver::kCannotStart) r.error = "not found";
      if (driver == Driver::kSignal) r.signal = 11;
      return r;
    };
    EXPECT_FALSE(send_register_upload(world.link));
    EXPECT_EQ(sorted(world.read_article_table("AS5471")),
              sorted(without(ledger_after_build(), {"16", "11", "15", "12", "14", "13"})));
    EXPECT_EQ(world.processes.ended, driver == Driver::kHangs ? 1 : 0);
    EXPECT_EQ(world.file("5471erro.txt").find(cp852("Przerwane wysyłanie do kasy 01")) !=
                  std::string::npos,
              driver != Driver::kCannotStart)
        << world.file("5471erro.txt");
  }
}

}  // namespace
}  // namespace rd
