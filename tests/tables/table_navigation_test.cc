// Navigation, changes, locks within one process, whole-table operations and work areas.
#include <gtest/gtest.h>

#include "tables/dbf_table.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Table;
using tables::Value;

class Navigation : public TableTest {
 protected:
  // Records A..E (1..5); `deleted` names the letters marked deleted.
  std::unique_ptr<Table> letters(const std::string& deleted, bool exclusive = true) {
    EXPECT_TRUE(tables::create_table(env_, "letters", simple_fields()));
    {
      // The records are written through an exclusive handle, which needs no locks. The inner block
      // closes it before the table is opened again, as an exclusive handle would refuse the second
      // open.
      auto t = tables::open_table(env_, "letters", "", true);
      for (char c = 'A'; c <= 'E'; ++c) {
        EXPECT_TRUE(t->append_blank());
        EXPECT_TRUE(t->replace("NAME", Value::C(std::string(1, c))));
        if (deleted.find(c) != std::string::npos) {
          EXPECT_TRUE(t->delete_record());
        }
      }
    }
    return tables::open_table(env_, "letters", "", exclusive);
  }
  // Gives for example "3", "6 eof" or, with no visible record, "6 eof bof", so one comparison
  // checks the position and both flags.
  static std::string where(Table& t) {
    std::string s = std::to_string(t.recno());
    if (t.eof()) s += " eof";
    if (t.bof()) s += " bof";
    return s;
  }
};

TEST_F(Navigation, DeletedRecordsAreInvisibleToEveryMove) {
  for (bool exclusive : {true, false}) {
    auto t = letters("BE", exclusive);
    ASSERT_TRUE(t);
    // Each step starts where the one before ended, so their order matters. Records 1, 3 and 4 are
    // visible, and the end of file is record 6, one past the last. From there a skip of -3 counts
    // 4, 3, 1. go_to() is the exception that lands on a deleted record, and a number past the end,
    // such as 9, gives 6 as well.
    struct Step {
      const char* op;
      int64_t arg;
      const char* expect;
    } steps[] = {
        {"top", 0, "1"},       {"skip", 1, "3"},      {"skip", 1, "4"},     {"skip", 1, "6 eof"},
        {"skip", 1, "6 eof"},  {"skip", -1, "4"},     {"bottom", 0, "4"},   {"skip", -2, "1"},
        {"skip", -1, "1 bof"}, {"skip", 1, "3"},      {"skip", 5, "6 eof"}, {"goto", 2, "2"},
        {"skip", 1, "3"},      {"goto", 5, "5"},      {"skip", -1, "4"},    {"goto", 9, "6 eof"},
        {"skip", -3, "1"},     {"skip", -1, "1 bof"},
    };
    for (const Step& s : steps) {
      std::string op = s.op;
      if (op == "top") t->go_top();
      if (op == "bottom") t->go_bottom();
      if (op == "skip") t->skip(s.arg);
      if (op == "goto") t->go_to(static_cast<uint32_t>(s.arg));
      EXPECT_EQ(where(*t), s.expect)
          << op << " " << s.arg << (exclusive ? " exclusive" : " shared");
    }
    t->go_to(2);
    EXPECT_TRUE(t->deleted());
    EXPECT_EQ(t->get_string("NAME"), "B         ");
    t->go_bottom();
    EXPECT_EQ(t->get_string("NAME"), "D         ");
  }
}

TEST_F(Navigation, EmptyOrAllDeletedTableIsAtBothEnds) {
  // The five records are still in the file, so the end of file is 6 and not 1, though nothing is
  // visible.
  auto t = letters("ABCDE");
  t->go_top();
  EXPECT_EQ(where(*t), "6 eof bof");
  t->go_bottom();
  EXPECT_EQ(where(*t), "6 eof bof");
  t->skip(-1);
  EXPECT_EQ(where(*t), "6 eof bof");
  EXPECT_FALSE(t->locate({}));
  EXPECT_EQ(t->get_string("NAME"), std::string(10, ' '));  // blank record at end of file
  EXPECT_EQ(t->get_number("QTY"), 0);
}

TEST_F(Navigation, LocateCopyAndZapPassOverDeletedRecords) {
  auto t = letters("C");
  auto is = [](char c) { return [c](Table& x) { return x.get_string("NAME")[0] == c; }; };
  EXPECT_TRUE(t->locate(is('D')));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recno(), 4u);
  // C is in the file but deleted, so the search runs to the end and clears the found flag set by
  // D.
  EXPECT_FALSE(t->locate(is('C')));
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->found());

  // The condition drops A, and the deleted C is left out without being asked for.
  ASSERT_TRUE(t->copy_to("subset", [](Table& x) { return x.get_string("NAME")[0] != 'A'; }));
  ASSERT_TRUE(t->copy_to("all.dbf"));
  // The copies are whole once written (read before an exclusive open shuts other readers out).
  EXPECT_EQ(file_bytes("subset.dbf").back(), '\x1A');
  // A record takes 28 bytes: the deletion flag and fields of 10, 8, 8 and 1. The four visible ones
  // make 112, and with the header of 162 and the end mark the file has 275 bytes.
  EXPECT_EQ(file_bytes("all.dbf").size(), 32u + 4 * 32 + 2 + 4 * 28 + 1);
  auto s = tables::open_table(env_, "subset", "", true);
  ASSERT_TRUE(s);
  // record_count() includes deleted records, so 3 shows that C was not copied at all, rather than
  // copied with its mark.
  EXPECT_EQ(s->record_count(), 3u);  // B, D, E
  std::string names;
  for (s->go_top(); !s->eof(); s->skip()) names += s->get_string("NAME")[0];
  EXPECT_EQ(names, "BDE");
  EXPECT_EQ(s->fields().size(), 4u);

  ASSERT_TRUE(t->zap());
  EXPECT_EQ(t->record_count(), 0u);
  EXPECT_TRUE(t->eof());
  // The handle is exclusive, so it must be closed before the file can be read by name. Only the
  // header and the end mark are left, 163 bytes.
  t.reset();
  EXPECT_EQ(file_bytes("letters.dbf").size(), 32u + 4 * 32 + 2 + 1);

  auto shared = tables::open_table(env_, "all", "", false);
  // Cleared so that the error found below can only come from this zap().
  errors_.clear();
  EXPECT_FALSE(shared->zap());
  EXPECT_TRUE(has_error("Exclusive required")) << error_texts();
  EXPECT_EQ(shared->record_count(), 4u);
}

TEST_F(Navigation, SharedChangesNeedTheLock) {
  auto t = letters("", false);
  ASSERT_TRUE(t);
  t->go_to(2);
  EXPECT_FALSE(t->replace("NAME", Value::C("x")));
  EXPECT_FALSE(t->delete_record());
  // One error for each refused change, and the record read afterwards still has its old name.
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[0].code, 1022);
  EXPECT_EQ(errors_[0].description, "Lock required");
  EXPECT_EQ(t->get_string("NAME")[0], 'B');

  errors_.clear();
  ASSERT_TRUE(t->lock_record());
  EXPECT_TRUE(t->replace("NAME", Value::C("b")));
  t->go_to(3);  // a lock of record 2 does not cover record 3
  EXPECT_FALSE(t->replace("NAME", Value::C("c")));
  ASSERT_TRUE(t->lock_table());
  EXPECT_TRUE(t->is_locked(9999));  // the table lock covers every record
  EXPECT_TRUE(t->replace("NAME", Value::C("c")));
  t->unlock();
  // unlock() gives up the table lock too, so the change is refused again. With the refusal on
  // record 3 that makes two errors since the clear.
  EXPECT_FALSE(t->replace("NAME", Value::C("z")));
  EXPECT_EQ(errors_.size(), 2u) << error_texts();
  std::string names;
  for (t->go_top(); !t->eof(); t->skip()) names += t->get_string("NAME")[0];
  EXPECT_EQ(names, "AbcDE");
}

TEST_F(Navigation, TwoHandlesOfOneProcessConflictAndSeeEachOther) {
  // Builds the file and closes the exclusive handle at once, as the shared opens below would fail
  // beside it.
  letters("", true).reset();
  auto a = tables::open_table(env_, "letters", "A", false);
  auto b = tables::open_table(env_, "letters", "B", false);
  ASSERT_TRUE(a && b);
  a->go_to(1);
  // b reads record 1 before a changes it, so it holds the old name when it gets the lock later.
  b->go_to(1);
  ASSERT_TRUE(a->lock_record());
  EXPECT_FALSE(b->lock_record());  // like another station
  EXPECT_FALSE(b->lock_table());
  ASSERT_TRUE(a->replace("NAME", Value::C("new")));
  // Opening and closing a third handle of the file drops none of a's locks.
  tables::open_table(env_, "letters", "C", false).reset();
  // POSIX record locks belong to the process and are lost when any descriptor of the file is
  // closed, so the lock has to outlive the third handle's close.
  EXPECT_FALSE(b->lock_record());
  a->unlock();
  ASSERT_TRUE(b->lock_record());
  EXPECT_EQ(b->get_string("NAME"), "new       ");  // re-read once the lock was granted

  // b appends; a counts the new record at once.
  ASSERT_TRUE(b->append_blank());
  // a was opened when the file had five records, so its count must come from the file's present
  // state and not from the open.
  EXPECT_EQ(a->record_count(), 6u);
  a->go_bottom();
  EXPECT_EQ(a->recno(), 6u);
}

TEST_F(Navigation, ShareModesRefuseConflictingOpens) {
  letters("", true).reset();
  tables::WorkAreas areas(env_);
  areas.select(1);
  ASSERT_TRUE(areas.use("letters", "", false));
  areas.select(2);
  // The shared open in area 1 stands in the way. The refusal shows only in the result and in
  // neterr(), and the error hook is not called.
  EXPECT_FALSE(areas.use("letters", "X", true));
  EXPECT_TRUE(env_.neterr());
  EXPECT_TRUE(errors_.empty()) << error_texts();  // quiet failure
  // The name is accepted in capitals and with its extension, and the successful open resets
  // neterr().
  EXPECT_TRUE(areas.use("LETTERS.DBF", "Y", false));
  EXPECT_FALSE(env_.neterr());
  // The exclusive open that follows needs both shared handles gone.
  areas.close_all();
  areas.select(3);
  ASSERT_TRUE(areas.use("letters", "", true));
  areas.select(4);
  EXPECT_FALSE(areas.use("letters", "", false));
  EXPECT_TRUE(env_.neterr());
}

TEST_F(Navigation, WorkAreasSelectByNumberAndAlias) {
  letters("", true).reset();
  tables::WorkAreas areas(env_);
  areas.select(99);
  ASSERT_TRUE(areas.use("letters", "rd", false));
  areas.select(5);
  ASSERT_TRUE(areas.use("letters", "", false));
  // With no alias given, the file name in capitals serves as one.
  EXPECT_EQ(areas.current()->alias(), "LETTERS");
  EXPECT_TRUE(areas.select("Rd"));
  EXPECT_EQ(areas.selected(), 99);
  // An unknown alias leaves the selection as it was, at 99.
  EXPECT_FALSE(areas.select("none"));
  EXPECT_EQ(areas.selected(), 99);
  EXPECT_EQ(areas.alias("letters"), areas.area(5));
  // The search covers both ends of the range: 5 is in use, so 6 is returned, and 0 means that no
  // area in the range is free.
  EXPECT_EQ(areas.free_area(5, 6), 6);
  EXPECT_EQ(areas.free_area(99, 99), 0);
  EXPECT_EQ(areas.area(0), nullptr);
  EXPECT_EQ(areas.area(251), nullptr);
  areas.close(5);
  EXPECT_EQ(areas.area(5), nullptr);
  areas.close_all();
  EXPECT_EQ(areas.area(99), nullptr);
  // Unlike a sharing conflict, a file that does not exist is reported through the error hook, with
  // the extension added to the name.
  EXPECT_FALSE(areas.use("missing", "", false));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].code, 1003);
  EXPECT_EQ(errors_[0].operation, "missing.dbf");
}

}  // namespace
}  // namespace rd::test
