// A table or index file that another process holds open is never erased, renamed, replaced or
// created anew under it: the other process would go on working on a file no one else sees (on
// POSIX an unlinked file stays readable by whoever has it open), and two copies of the program
// would each post into tables of their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tables/index.h"
#include "tables/lock_probe.h"
#include "tables/lock_protocol_fixture.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

// Another process holding `path` open shared, as another copy of the program or a station of the
// wholesale program does.
std::unique_ptr<LockProbe> hold_open(const std::string& path) {
#ifdef _WIN32
  auto probe = std::make_unique<LockProbe>(path, false);
  EXPECT_TRUE(probe->opened());
#else
  auto probe = std::make_unique<LockProbe>(path);
  EXPECT_TRUE(probe->lock(kShareByte, 1, LockProbe::kShared));
#endif
  return probe;
}

class HeldOpen : public TableTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
    auto t = tables::open_table(env_, "t", "", true);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->create_index("t", "name"));
    write_bytes("other.dbf", "another table");
  }
};

TEST_F(HeldOpen, EraseRenameAndRecreateAreRefusedWhileAnotherProcessHoldsTheFile) {
  platform::FileSystem& fs = env_.fs();
  struct Case {
    const char* what;
    const char* held;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"erase the table", "t.dbf", [&] { return fs.remove("t.dbf"); }},
      {"erase the table, name in upper case", "t.dbf", [&] { return fs.remove("T.DBF"); }},
      {"erase the index", "t.ntx", [&] { return fs.remove("t.ntx"); }},
      {"rename the table away", "t.dbf", [&] { return fs.rename("t.dbf", "moved.dbf"); }},
      {"replace the table by a rename", "t.dbf", [&] { return fs.rename("other.dbf", "t.dbf"); }},
      {"create the table anew", "t.dbf",
       [&] { return tables::create_table(env_, "t", simple_fields()); }},
      {"build the index of an exclusive table anew", "t.ntx",
       [&] {
         auto t = tables::open_table(env_, "t", "", true);  // as the work table's index
         return t && t->create_index("t", "name");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = file_bytes("t.dbf"), index = file_bytes("t.ntx");
    const std::string other = file_bytes("other.dbf");
    {
      auto holder = hold_open(c.held);
      errors_.clear();
      EXPECT_FALSE(c.change());
      EXPECT_EQ(file_bytes("t.dbf"), table);
      EXPECT_EQ(file_bytes("t.ntx"), index);
      EXPECT_EQ(file_bytes("other.dbf"), other);
      EXPECT_FALSE(fs.exists("moved.dbf"));
    }
    // Once the other process has let go, the same change is made.
    EXPECT_TRUE(c.change()) << c.what;
    SetUp();  // the files as they were, for the next case
    fs.remove("moved.dbf");
  }
}

TEST_F(HeldOpen, AFileHeldByNoOneIsErasedAndAPlainFileIsNeverHeld) {
  platform::FileSystem& fs = env_.fs();
  {
    // A plain file (log, exchange file) open elsewhere does not hold its name.
    auto log = fs.open("log.txt", platform::OpenMode::Append, platform::Share::None);
    ASSERT_TRUE(log);
    EXPECT_TRUE(fs.remove("log.txt"));
  }
  EXPECT_TRUE(fs.remove("t.dbf"));
  EXPECT_FALSE(fs.exists("t.dbf"));
  EXPECT_FALSE(fs.remove("t.dbf"));  // nothing left to erase
}

}  // namespace
}  // namespace rd::test
