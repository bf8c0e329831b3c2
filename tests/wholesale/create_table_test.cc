// TWORZ: the field list, replacement of an existing table, the scratch table and its work areas.
#include "wholesale/create_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "wholesale/context_fixture.h"
#include "wholesale/file_names.h"
#include "wholesale/locks.h"

namespace rd {
namespace {

// GoogleTest builds a new object for each test, so each one gets its own temporary directory, work
// areas and open counts.
class CreateTableTest : public ::testing::Test, public test::ContextFixture {};

TEST_F(CreateTableTest, ParsesTheFieldListWithBlanksAroundItems) {
  // The list is read in groups of four: name, type, length, decimals. Blanks around an item are
  // dropped and the name is put in upper case.
  auto fields = parse_field_list(
      "PKASA     ,C, 2,  0,KOD13     ,C,13,  0,TEKST     ,C,100,  0,licznik   ,N, 5,  2");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0].name, "PKASA");
  EXPECT_EQ(fields[2].length, 100);
  EXPECT_EQ(fields[3].name, "LICZNIK");
  EXPECT_EQ(fields[3].type, 'N');
  EXPECT_EQ(fields[3].length, 5);
  EXPECT_EQ(fields[3].decimals, 2);
}

TEST_F(CreateTableTest, CreatesTheTableReplacingAnOldOneAndLeavesNoScratchBehind) {
  // The string starts with the table's name, followed by its fields; the last argument is the
  // number of the first scratch table tried, here strukt07.
  ASSERT_TRUE(TWORZ(ctx, "AS3X,A,C,5,0,B,N,3,0", true, 7));
  ctx.areas.select(3);
  ASSERT_TRUE(NET_USE(ctx, "as3x", "x", true, 1));
  // The record put into the old table is what makes the later count of 0 prove a replacement.
  ctx.areas.current()->append_blank();
  ctx.areas.close();

  ctx.areas.select(12);
  ASSERT_TRUE(TWORZ(ctx, "AS3X,PKASA     ,C, 2,  0,DATA,D,8,0,TEKST     ,C,100,  0", true, 7));
  EXPECT_EQ(ctx.areas.selected(), 12);
  // Shows that the scratch table was really used, so its absence on the next line means it was
  // erased.
  EXPECT_EQ(fs.opens["strukt07.dbf"] > 0, true);
  EXPECT_FALSE(FILE_X(ctx.fs, "strukt07.dbf"));
  for (int area = 88; area <= 98; ++area) EXPECT_EQ(ctx.areas.area(area), nullptr);
  EXPECT_TRUE(std::filesystem::exists("as3x.dbf"));  // lower case on disk

  ASSERT_TRUE(NET_USE(ctx, "as3x", "x", true, 1));
  tables::Table* t = ctx.areas.current();
  EXPECT_EQ(t->record_count(), 0u);
  ASSERT_EQ(t->fields().size(), 3u);
  EXPECT_EQ(t->fields()[0].name, "PKASA");
  EXPECT_EQ(t->fields()[1].type, 'D');
  EXPECT_EQ(t->fields()[2].length, 100);
  EXPECT_TRUE(errors.empty());
}

TEST_F(CreateTableTest, ALeftoverScratchThatCannotBeErasedMovesToTheNextNumber) {
  // A directory of that name cannot be erased as a file.
  std::filesystem::create_directory("strukt07.dbf");
  // With a file inside, the directory cannot be removed even by a call that takes empty
  // directories.
  std::ofstream("strukt07.dbf/keep") << "x";
  ASSERT_TRUE(TWORZ(ctx, "t,A,C,1,0", true, 7));
  EXPECT_EQ(fs.opens["strukt07.dbf"], 0);
  EXPECT_GT(fs.opens["strukt08.dbf"], 0);
  EXPECT_FALSE(std::filesystem::exists("strukt08.dbf"));
  EXPECT_TRUE(std::filesystem::exists("t.dbf"));
}

TEST_F(CreateTableTest, AllScratchAreasTakenGivesFalse) {
  ASSERT_TRUE(TWORZ(ctx, "t,A,C,1,0", true, 7));
  for (int area = 88; area <= 98; ++area) {
    ctx.areas.select(area);
    // The table is opened shared and under a different alias each time, so that it can fill all
    // eleven areas, 88 to 98.
    ASSERT_TRUE(NET_USE(ctx, "t", "t" + std::to_string(area), false, 1));
  }
  ctx.areas.select(1);
  EXPECT_FALSE(TWORZ(ctx, "u,A,C,1,0", true, 7));
  // The selected area is put back on failure too.
  EXPECT_EQ(ctx.areas.selected(), 1);
}

TEST(FileNames, Str2) {
  struct Case {
    // Two digits with a leading zero up to 99; from 100 up the result is "00", while -5 keeps its
    // sign.
    double n;
    const char* text;
  } cases[] = {{0, "00"},  {5, "05"},   {9, "09"},   {10, "10"},
               {99, "99"}, {100, "00"}, {250, "00"}, {-5, "-5"}};
  for (const Case& c : cases) EXPECT_EQ(STR2(c.n), c.text) << c.n;
}

TEST(FileNames, UsunSpacje) {
  // Spaces inside the text go as well, but the tab stays.
  EXPECT_EQ(USUN_SPACJE("  a b\tc  "), "ab\tc");
  EXPECT_EQ(USUN_SPACJE("   "), "");
}

TEST_F(CreateTableTest, FileXIgnoresBlanksAndCase) {
  std::ofstream("pomin.rd5") << "";
  EXPECT_TRUE(FILE_X(ctx.fs, "  POMIN.RD5 "));
  EXPECT_TRUE(FILE_X(ctx.fs, "pom in.rd5"));
  EXPECT_FALSE(FILE_X(ctx.fs, "pomin.rd6"));
}

}  // namespace
}  // namespace rd
