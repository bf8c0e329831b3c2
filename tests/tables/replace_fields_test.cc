// Several fields replaced at once: the table and index files end byte for byte as after the same
// replaces one by one, the record is written once when no index key changes, and a failed write
// let pass by the error handler is made once more.
#include <gtest/gtest.h>

#include "support/fault_fs.h"
#include "tables/table.h"
#include "tables/table_fixture.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

using tables::Table;
using tables::Value;

class ReplaceFields : public TableTest {
 protected:
  // A table `name` of three records with an index on NAME, opened through `env`; record 2 current
  // and locked.
  std::unique_ptr<Table> make(tables::TableEnv& env, const std::string& name, bool exclusive) {
    EXPECT_TRUE(tables::create_table(env_, name, simple_fields()));
    {
      auto t = tables::open_table(env_, name, "", true);
      for (const char* n : {"ALFA", "BETA", "GAMMA"}) {
        t->append_blank();
        t->replace("NAME", Value::C(n));
        t->replace("QTY", Value::N(1));
      }
      EXPECT_TRUE(t->create_index(name, "NAME"));
      t->flush();
    }
    auto t = tables::open_table(env, name, "", exclusive);
    t->open_index(name);
    t->go_to(2);
    EXPECT_TRUE(t->lock_record());
    return t;
  }
  // Writes counted by `fs` to the table file `name`.dbf.
  static int table_writes(const FaultFileSystem& fs, const std::string& name) {
    int n = 0;
    for (const auto& w : fs.log()) n += w.file.find(name + ".dbf") != std::string::npos;
    return n;
  }
};

struct Case {
  const char* name;
  Table::FieldValues values;
  int writes;  // writes of the table file with replace_fields
};

TEST_F(ReplaceFields, EndsAsTheReplacesOneByOne) {
  const Case cases[] = {
      {"no key changes",
       {{"QTY", Value::N(2.5_dec)}, {"DAY", Value::D(2460000)}, {"OK", Value::L(true)}},
       1},
      {"the same field twice", {{"QTY", Value::N(0)}, {"QTY", Value::N(7.25_dec)}}, 1},
      {"a key changes",
       {{"QTY", Value::N(3)}, {"NAME", Value::C("ZETA")}, {"DAY", Value::D(2460001)}},
       3},
      {"a value too wide", {{"QTY", Value::N(123456789)}, {"DAY", Value::D(2460002)}}, 2},
  };
  for (bool exclusive : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (exclusive ? ", exclusive" : ", shared"));
      FaultFileSystem counted(platform::real_file_system());
      tables::TableEnv env(counted, clock_, [this](const platform::RuntimeError& e) {
        errors_.push_back(e);
        return platform::ErrorAction::Default;
      });
      auto at_once = make(env, "a", exclusive);
      auto one_by_one = make(env_, "b", exclusive);
      errors_.clear();
      counted.arm(0, FaultFileSystem::Fault::None);
      at_once->replace_fields(c.values);
      EXPECT_EQ(table_writes(counted, "a"), c.writes);
      const size_t errors = errors_.size();
      for (const auto& [field, value] : c.values) one_by_one->replace(field, value);
      EXPECT_EQ(errors_.size(), 2 * errors);  // the same errors reported
      for (Table* t : {at_once.get(), one_by_one.get()}) {
        t->unlock();
        t->flush();
      }
      EXPECT_EQ(file_bytes("a.dbf"), file_bytes("b.dbf"));
      EXPECT_EQ(file_bytes("a.ntx"), file_bytes("b.ntx"));
      // The index finds the record under its key as stored.
      at_once->go_to(2);
      const std::string key = at_once->get_string("NAME");
      EXPECT_TRUE(at_once->seek(key));
      EXPECT_EQ(at_once->recno(), 2u);
    }
  }
}

TEST_F(ReplaceFields, AFailedWriteLetPassIsMadeOnceMore) {
  FaultFileSystem faulty(platform::real_file_system());
  tables::TableEnv env(faulty, clock_, [this](const platform::RuntimeError& e) {
    errors_.push_back(e);
    return platform::ErrorAction::Default;
  });
  auto t = make(env, "a", false);
  faulty.arm(1, FaultFileSystem::Fault::Fail);
  EXPECT_TRUE(t->replace_fields({{"QTY", Value::N(4)}, {"DAY", Value::D(2460003)}}));
  EXPECT_TRUE(has_error("Write error"));
  auto fresh = tables::open_table(env_, "a", "fresh", false);
  fresh->go_to(2);
  EXPECT_EQ(fresh->get_number("QTY"), 4);
  EXPECT_EQ(fresh->get_date("DAY"), 2460003);
}

}  // namespace
}  // namespace rd::test
