// INIT_DBF, OUT_NET, ZAMKNIECIE_ZB on a small wholesale database: the work-area map, the period
// directory, the KOD13 variants, the sales work table emptied at every opening, and every way a
// table held by another station ends the cycle.
#include "wholesale/database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/polling_loop.h"
#include "wholesale/context_fixture.h"
#include "wholesale/locks.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

using test::Holder;

class DatabaseTest : public ::testing::Test, public test::ContextFixture {
 protected:
  // The texts the message window showed, read at each keyboard wait.
  void record_messages() {
    // One message can last through many waits, so a text equal to the last one recorded is
    // skipped. On a blank row the first erase empties the string and the second gets npos + 1 = 0,
    // which is valid on an empty string.
    keys.on_wait = [this](double) {
      std::string t = screen.text(17, 31, 71);
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      if (!t.empty() && (messages.empty() || messages.back() != t)) messages.push_back(t);
    };
  }
  std::vector<std::string> messages;
};

TEST_F(DatabaseTest, PeriodDirectoryFromBmr) {
  // The month/year text is turned round into year\month, the directory that holds the period's
  // tables.
  EXPECT_EQ(period_directory("05/24"), "24\\05");
  EXPECT_EQ(period_directory("12/99"), "99\\12");
}

TEST_F(DatabaseTest, OpensEveryTableIntoItsWorkArea) {
  struct Case {
    bool kod13;
    int stock_indexes;
  } cases[] = {{true, 3}, {false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kod13);
    // Removes the period directory of the previous round, so that this variant of the stock table
    // is built from nothing.
    std::filesystem::remove_all("24");
    test::make_mini_database(ctx, c.kod13, {"Stoisko 1"});
    // Set to the opposite of what the tables hold, so the check below passes only if INIT_DBF
    // works the flag out itself.
    ctx.JEST_KOD13 = !c.kod13;
    ASSERT_TRUE(INIT_DBF(ctx));
    EXPECT_EQ(ctx.HH, "24\\05");
    EXPECT_EQ(ctx.JEST_KOD13, c.kod13);
    EXPECT_EQ(ctx.areas.selected(), kAreaDd);
    const std::pair<int, const char*> map[] = {{1, "FIRMA"}, {2, "AS"},     {4, "DD"},
                                               {5, "DOW"},   {6, "DOWOD"},  {9, "SLOW"},
                                               {10, "PK"},   {99, "RD5471"}};
    for (auto [area, alias] : map) {
      ASSERT_NE(ctx.areas.area(area), nullptr) << area;
      EXPECT_EQ(ctx.areas.area(area)->alias(), alias);
    }
    EXPECT_EQ(ctx.areas.area(kAreaAs)->index_count(), c.stock_indexes);
    EXPECT_EQ(ctx.areas.area(kAreaAs)->order(), 1);
    EXPECT_EQ(ctx.areas.area(kAreaDow)->index_count(), 3);
    EXPECT_EQ(ctx.areas.area(kAreaDowod)->index_count(), 2);
    // The sales work table is held exclusively, as a table emptied at each opening must not be in
    // use elsewhere; the stock table stays shared.
    EXPECT_TRUE(ctx.areas.area(kAreaDd)->exclusive());
    EXPECT_FALSE(ctx.areas.area(kAreaAs)->exclusive());
    EXPECT_EQ(ctx.areas.area(kAreaDd)->order(), 0);
    EXPECT_EQ(ctx.areas.area(kAreaDd)->index_count(), 1);
    EXPECT_TRUE(errors.empty());
    ZAMKNIECIE_ZB(ctx);
  }
}

TEST_F(DatabaseTest, SalesWorkTableIsEmptyAfterEveryOpening) {
  test::make_mini_database(ctx, true, {"Stoisko 1"});
  ASSERT_TRUE(INIT_DBF(ctx));
  tables::Table* dd = ctx.areas.area(kAreaDd);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(dd->append_blank());
    dd->replace("MAG", tables::Value::C("1"));
  }
  EXPECT_EQ(dd->record_count(), 3u);
  ZAMKNIECIE_ZB(ctx);
  ASSERT_TRUE(INIT_DBF(ctx));
  // The pointer is fetched again because ZAMKNIECIE_ZB closed the table that the old one referred
  // to.
  dd = ctx.areas.area(kAreaDd);
  EXPECT_EQ(dd->record_count(), 0u);
  EXPECT_TRUE(dd->eof());
  ASSERT_EQ(dd->fields().size(), 24u);
  EXPECT_EQ(dd->fields()[22].name, "PKWIU");
}

TEST_F(DatabaseTest, ZamkniecieZbClosesEveryArea) {
  test::make_mini_database(ctx, true, {"Stoisko 1"});
  ASSERT_TRUE(INIT_DBF(ctx));
  // Area 202 is not one that INIT_DBF fills, so this shows that closing covers the whole range of
  // areas and not just the database's own.
  ctx.areas.select(202);
  ASSERT_TRUE(NET_USE(ctx, "firma", "x", false, 1));
  ZAMKNIECIE_ZB(ctx);
  for (int area = 1; area <= tables::kWorkAreas; ++area) EXPECT_EQ(ctx.areas.area(area), nullptr);
}

TEST_F(DatabaseTest, ATableHeldForTheWholeWait) {
  struct Case {
    const char* held;
    const char* message;
    int attempts;
    bool ends_in_init;  // INIT_DBF itself ends the program
  } cases[] = {
      {"firma", "Musisz zaczekac", 15, true},
      {"24/05/as", "Plik 24\\05\\as niedostepny", 20, false},
      {"24/05/dowod", "Plik 24\\05\\dowod niedostepny", 20, false},
      {"24/05/pk", "Plik 24\\05\\pk niedostepny", 20, false},
      {"rd5471", "Plik rd5471 niedostepny", 20, false},
  };
  test::make_mini_database(ctx, true, {"Stoisko 1"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // A separate process holds the table; the holder's destructor lets it go at the end of the
    // round, before the next case.
    auto holder = Holder::exclusive_table(c.held);
    ASSERT_TRUE(holder->ready());
    messages.clear();
    // Building the database and the earlier cases also opened tables, so the counts start again to
    // leave just this case's attempts.
    fs.opens.clear();
    record_messages();
    if (c.ends_in_init) {
      try {
        INIT_DBF(ctx);
        ADD_FAILURE() << "the program goes on";
      } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
      }
    } else {
      EXPECT_FALSE(INIT_DBF(ctx));
    }
    // The open counts are kept under names with forward slashes, while the message shows the same
    // path with backslashes.
    EXPECT_EQ(fs.opens[std::string(c.held) + ".dbf"], c.attempts);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), c.message);
    keys.on_wait = nullptr;
    // Tables opened before the held one was reached are still open; closing them gives the next
    // case empty work areas.
    ZAMKNIECIE_ZB(ctx);
  }
}

TEST_F(DatabaseTest, TheCycleEndsTheProgramWhenATableStaysHeld) {
  test::make_mini_database(ctx, true, {"Stoisko 1"});
  auto holder = Holder::exclusive_table("24/05/as");
  ASSERT_TRUE(holder->ready());
  int code = -1;
  try {
    // For this table INIT_DBF just returns false, as the test above shows; it is the cycle that
    // turns that into the end of the program with code 0.
    run_cycle(link);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
}

TEST_F(DatabaseTest, MissingStockTableEndsTheProgram) {
  test::make_mini_database(ctx, true, {"Stoisko 1"});
  std::filesystem::remove("24/05/as.dbf");
  screen.put(10, 0, "old", platform::kDefaultAttr);
  record_messages();
  // Starts at -1, a value the exit does not give, so a call that returns normally fails the check.
  int code = -1;
  try {
    // A stock table that does not exist ends the program from within INIT_DBF, unlike one held by
    // another station, where it returns false.
    INIT_DBF(ctx);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Plik 24\\05\\as niedostepny");
  // Both column bounds are included, so 0 to 2 gives three characters, the place where "old"
  // stood.
  EXPECT_EQ(screen.text(10, 0, 2), "   ");  // the screen was cleared
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace rd
