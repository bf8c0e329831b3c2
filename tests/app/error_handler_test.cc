// The general error handler: a run-time error forced through the table layer shows the alert box,
// Quit writes error.log with the call chain and ends with exit code 1; Retry and Default; a zero
// divisor gives 0 without a word.
#include "app/error_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "tables/work_areas.h"
#include "wholesale/context_fixture.h"
#include "wholesale/locks.h"

namespace rd {
namespace {

namespace key = platform::key;

class ErrorHandlerTest : public ::testing::Test, public test::ContextFixture {
 protected:
  void SetUp() override {
    install_error_handler(ctx);
    keys.on_wait = [this](double) {
      std::string all;
      for (int row = 0; row < 25; ++row) all += screen.text(row) + "\n";
      screens.push_back(all);
    };
  }
  std::vector<std::string> screens;
};

TEST_F(ErrorHandlerTest, QuitWritesErrorLogAndExitsWithOne) {
  std::ofstream("bad.dbf") << "this is not a table";
  keys.push('q');
  int code = -1;
  std::string report;
  {
    Routine outer(ctx, "CYKL");
    try {
      NET_USE(ctx, "bad", "bad", false, 5);
    } catch (const ProgramExit& e) {
      code = e.code;
      report = e.message;
    }
  }
  EXPECT_EQ(code, 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find("Error TABLES/"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("bad.dbf"), std::string::npos);
  EXPECT_NE(screens[0].find("Quit"), std::string::npos);
  EXPECT_NE(screens[0].find("Default"), std::string::npos);
  std::string log;
  ASSERT_TRUE(fs.read_file("error.log", &log));
  EXPECT_EQ(log, report);
  EXPECT_EQ(log.rfind("Error TABLES/", 0), 0u);
  const size_t inner = log.find("Called from NET_USE\r\n");
  const size_t outer = log.find("Called from CYKL\r\n");
  ASSERT_NE(inner, std::string::npos);
  ASSERT_NE(outer, std::string::npos);
  EXPECT_LT(inner, outer);
}

platform::RuntimeError sample_error(bool can_retry, bool can_default) {
  platform::RuntimeError e;
  e.subsystem = "TABLES";
  e.code = 1012;
  e.description = "Corruption detected";
  e.operation = "as.ntx";
  e.can_retry = can_retry;
  e.can_default = can_default;
  return e;
}

TEST_F(ErrorHandlerTest, ChoicesByKey) {
  struct Case {
    bool can_retry, can_default;
    std::vector<int> keys;
    platform::ErrorAction action;
    const char* shown;
    const char* not_shown;
  } cases[] = {
      {true, true, {'r'}, platform::ErrorAction::Retry, "Retry", ""},
      {true, true, {'D'}, platform::ErrorAction::Default, "Default", ""},
      {true, true, {key::kRight, key::kRight, key::kEnter}, platform::ErrorAction::Default, "", ""},
      {false,
       true,
       {'r', key::kEsc, key::kRight, key::kEnter},
       platform::ErrorAction::Default,
       "Default",
       "Retry"},
      {true,
       false,
       {'d', key::kLeft, key::kEnter},
       platform::ErrorAction::Retry,
       "Retry",
       "Default"},
  };
  for (const Case& c : cases) {
    screens.clear();
    for (int k : c.keys) keys.push(k);
    screen.put(12, 0, std::string(80, '#'), platform::kDefaultAttr);
    EXPECT_EQ(general_error_handler(ctx, sample_error(c.can_retry, c.can_default)), c.action);
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0].find("Error TABLES/1012  Corruption detected: as.ntx"), std::string::npos);
    if (*c.shown) {
      EXPECT_NE(screens[0].find(c.shown), std::string::npos);
    }
    if (*c.not_shown) {
      EXPECT_EQ(screens[0].find(c.not_shown), std::string::npos);
    }
    EXPECT_EQ(screen.text(12), std::string(80, '#'));  // the screen is put back
    EXPECT_FALSE(fs.exists("error.log"));
  }
}

// error.log that cannot be written: the console's report says so, and why, after the report.
TEST_F(ErrorHandlerTest, QuitSaysWhenErrorLogCannotBeWritten) {
  faults.fail_file("error.log", test::FaultFileSystem::Point::kOpen, ENOSPC);
  keys.push('q');
  std::string printed;
  try {
    general_error_handler(ctx, sample_error(false, true));
  } catch (const ProgramExit& e) {
    printed = e.message;
  }
  EXPECT_EQ(printed,
            "Error TABLES/1012  Corruption detected: as.ntx\r\n"
            "Nie zapisano pliku error.log - brak miejsca na dysku\r\n");
  EXPECT_FALSE(fs.exists("error.log"));
}

// A text as its words, one blank between each: the box's rows with their frame left out.
std::string box_text(const std::string& screen_text) {
  std::string out, word;
  auto end_word = [&] {
    const bool frame = word.find_first_not_of("\xBA\xCD\xC9\xBB\xC8\xBC") == std::string::npos;
    if (!word.empty() && !frame) out += (out.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : screen_text) {
    if (c == ' ' || c == '\n') {
      end_word();
    } else {
      word += c;
    }
  }
  end_word();
  return out;
}

// A failed file operation of the table layer says why after the old text, for each kind of the
// system's error, and the alert box holds the whole of it (wrapped, a long path included).
TEST_F(ErrorHandlerTest, FileErrorSaysWhyForEachKind) {
  using Point = test::FaultFileSystem::Point;
  const std::string deep = "katalog_hurtowni_o_dlugiej_nazwie/okres_rozliczeniowy_grudzien";
  struct Case {
    Point point;
    int err;
    std::string table;
    std::string message;
  } cases[] = {
      {Point::kWrite, ENOSPC, "t", "Error TABLES/1011  Write error: t.dbf - brak miejsca na dysku"},
      {Point::kWrite, EDQUOT, "t", "Error TABLES/1011  Write error: t.dbf - brak miejsca na dysku"},
      {Point::kOpen, EACCES, "t", cp852("Error TABLES/1001  Open error: t.dbf - brak uprawnień")},
      {Point::kOpen, EPERM, "t", cp852("Error TABLES/1001  Open error: t.dbf - brak uprawnień")},
      {Point::kOpen, EROFS, "t", cp852("Error TABLES/1001  Open error: t.dbf - brak uprawnień")},
      {Point::kOpen, EBUSY, "t", cp852("Error TABLES/1001  Open error: t.dbf - plik w użyciu")},
      {Point::kOpen, ENOTDIR, "t", "Error TABLES/1001  Open error: t.dbf - brak folderu"},
      {Point::kWrite, EIO, "t",
       "Error TABLES/1011  Write error: t.dbf - " + std::string(std::strerror(EIO))},
      {Point::kWrite, ENOSPC, deep + "/t",
       "Error TABLES/1011  Write error: " + deep + "/t.dbf - brak miejsca na dysku"},
  };
  std::filesystem::create_directories(deep);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_TRUE(tables::create_table(env, c.table, {{"A", 'C', 4, 0}}));
    faults.fail_file(c.table + ".dbf", c.point, c.err);
    screens.clear();
    keys.push('d');
    if (auto t = tables::open_table(env, c.table, "t", true)) t->append_blank();
    faults.fail_file("");
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(box_text(screens[0]).find(box_text(c.message)), std::string::npos) << screens[0];
  }
}

// An alert nobody answers holds the link for 10 minutes at most: it is answered with Retry, then
// once a minute while alerts follow one another, each time noted in the error log; an hour after
// the first it stays open and the error log says the link has stopped. A key ends it as always,
// and the next alert after a quiet spell waits its 10 minutes again.
TEST_F(ErrorHandlerTest, AnAlertNobodyAnswersIsRetriedThenTheLinkIsSaidToStop) {
  const double start = clock.monotonic();
  std::vector<double> retried;
  keys.push('d', start + 5000);  // the operator comes back at last: Default
  for (;;) {
    const platform::ErrorAction action = general_error_handler(ctx, sample_error(true, true));
    if (action != platform::ErrorAction::Retry) {
      EXPECT_EQ(action, platform::ErrorAction::Default);
      break;
    }
    retried.push_back(clock.monotonic() - start);
  }
  ASSERT_EQ(retried.size(), 50u);
  EXPECT_EQ(retried.front(), 600);
  EXPECT_EQ(retried[1], 660);
  EXPECT_EQ(retried.back(), 600 + 49 * 60);
  std::string log;
  ctx.fs.read_file("5471ERRO.TXT", &log);
  size_t retries = 0;
  for (size_t at = log.find("Ponowiono bez odpowiedzi"); at != std::string::npos;
       at = log.find("Ponowiono bez odpowiedzi", at + 1)) {
    ++retries;
  }
  EXPECT_EQ(retries, 50u);
  EXPECT_NE(log.find(cp852("Łącze zatrzymane")), std::string::npos) << log;
  EXPECT_NE(log.find("Corruption detected"), std::string::npos);

  // Later, a new alert: 10 minutes again; one without Retry is said to stop after 10 minutes.
  clock.advance(1000);
  const double quiet = clock.monotonic();
  EXPECT_EQ(general_error_handler(ctx, sample_error(true, false)), platform::ErrorAction::Retry);
  EXPECT_EQ(clock.monotonic() - quiet, 600);
  keys.push('q', clock.monotonic() + 5000);
  ctx.fs.write_file("5471ERRO.TXT", "");
  EXPECT_THROW(general_error_handler(ctx, sample_error(false, false)), ProgramExit);
  ctx.fs.read_file("5471ERRO.TXT", &log);
  EXPECT_NE(log.find(cp852("Łącze zatrzymane")), std::string::npos) << log;
}

TEST_F(ErrorHandlerTest, ZeroDivisorGivesZeroWithoutAWord) {
  platform::RuntimeError e;
  e.subsystem = "BASE";
  e.code = 1340;
  e.description = "Zero divisor";
  EXPECT_EQ(general_error_handler(ctx, e), platform::ErrorAction::Default);
  EXPECT_TRUE(screens.empty());
  EXPECT_EQ(divide(5, 0), 0);
  EXPECT_EQ(divide(5, 2), 2.5);
}

}  // namespace
}  // namespace rd
