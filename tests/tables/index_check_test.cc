// The index check against its table while another station writes: a record appended while the
// index is walked, and a write whose keys are not in the index yet (the writer still holds the
// record's lock), are not damage; the same state left behind with no lock held is.
#include "tables/index_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Value;

// The index file as the check reads it; `during_walk` runs at the first read of a page after the
// header, i.e. in the middle of the walk.
class WalkHook : public platform::File {
 public:
  WalkHook(platform::File& file, std::function<void()> during_walk)
      : f_(file), during_walk_(std::move(during_walk)) {}
  int64_t read_at(uint64_t o, void* b, size_t l) override {
    if (o >= 1024 && during_walk_) std::exchange(during_walk_, nullptr)();
    return f_.read_at(o, b, l);
  }
  bool write_at(uint64_t o, const void* d, size_t l) override { return f_.write_at(o, d, l); }
  bool append(const void* d, size_t l) override { return f_.append(d, l); }
  int64_t size() override { return f_.size(); }
  bool truncate(uint64_t l) override { return f_.truncate(l); }
  bool sync() override { return f_.sync(); }
  bool lock(uint64_t o, uint64_t l, platform::LockKind k, platform::LockWait w) override {
    return f_.lock(o, l, k, w);
  }
  bool unlock(uint64_t o, uint64_t l) override { return f_.unlock(o, l); }

 private:
  platform::File& f_;
  std::function<void()> during_walk_;
};

class IndexCheckTest : public TableTest {
 protected:
  // Ten records N0..N9 and their name index.
  void SetUp() override {
    ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
    auto t = tables::open_table(env_, "t", "", true);
    ASSERT_TRUE(t && t->create_index("t", "name"));
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(t->append_record({{"NAME", Value::C("N" + std::to_string(i))}}));
    }
  }

  // The check as rd5471-dbcheck verify runs it: the table shared, the index shared.
  std::vector<std::string> check(std::function<void()> during_walk = nullptr) {
    auto table = tables::open_table(env_, "t", "", false);
    auto file = env_.fs().open("t.ntx", platform::OpenMode::Read, platform::Share::Shared);
    if (!table || !file) return {"cannot open"};
    WalkHook hooked(*file, std::move(during_walk));
    return tables::check_index(hooked, table.get(), 20);
  }

  // Another station's view of the table, without the index: what it writes gets no keys, as when
  // its index update is still to come.
  std::unique_ptr<tables::Table> station() { return tables::open_table(env_, "t", "", false); }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
};

TEST_F(IndexCheckTest, ARecordAppendedDuringTheWalkIsNotCounted) {
  auto other = station();
  ASSERT_TRUE(other);
  auto faults = check([&] {
    ASSERT_TRUE(other->append_record({{"NAME", Value::C("NEW")}}));
    other->unlock();
  });
  EXPECT_EQ(other->record_count(), 11u);
  EXPECT_TRUE(faults.empty()) << joined(faults);
  // Its key never came: the next check, which counts it, finds it missing.
  EXPECT_EQ(joined(check()), "record 11 missing\n");
  EXPECT_TRUE(errors_.empty()) << error_texts();
}

TEST_F(IndexCheckTest, AWriteWhoseKeysAreStillToComeIsNotDamage) {
  struct Case {
    const char* what;
    std::function<bool(tables::Table&)> write;
    const char* fault_once_unlocked;
  } cases[] = {
      {"append",
       [](tables::Table& t) {
         return t.append_record({{"NAME", Value::C("NEW")}});
       },
       "record 11 missing\n"},
      {"key field changed",
       [](tables::Table& t) {
         return t.go_to(3) && t.lock_record() && t.replace("NAME", Value::C("CHANGED"));
       },
       "record 3: key \"N2        \", the record gives \"CHANGED   \"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh table and index
    auto other = station();
    ASSERT_TRUE(other && c.write(*other));
    auto faults = check();
    EXPECT_TRUE(faults.empty()) << joined(faults);
    other->unlock();
    EXPECT_EQ(joined(check()), c.fault_once_unlocked);
  }
  EXPECT_TRUE(errors_.empty()) << error_texts();
}

}  // namespace
}  // namespace rd::test
