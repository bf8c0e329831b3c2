// Index-order navigation, seek and key maintenance of a table, over a small in-memory index (and
// once over a real NTX file).
#include <gtest/gtest.h>

#include <algorithm>

#include "tables/dbf_table.h"
#include "tables/index.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Table;
using tables::Value;

// Sorted (key, record) entries with a cursor; the key is one field's stored bytes.
class FakeIndex : public tables::Index {
 public:
  // `field` is the zero-based position of the key field, and `length` may be shorter than the
  // field, so that only its first bytes make the key.
  FakeIndex(int field, int length) : field_(field), length_(length) {}
  const std::string& path() const override { return path_; }
  const std::string& expression() const override { return expression_; }
  int key_length() const override { return length_; }
  // The raw bytes are cut or padded with spaces to exactly length_. With NAME ten wide and a
  // length of 4, the name D gives "D" and three spaces.
  std::string key_of(const Table& t) override {
    std::string k = t.raw(field_);
    k.resize(static_cast<size_t>(length_), ' ');
    return k;
  }
  // upper_bound keeps entries_ sorted without a later sort. cursor_ is a plain position and is not
  // adjusted here or in remove(), so after a change it may stand on another entry until position()
  // or another move sets it again.
  bool insert(std::string_view key, uint32_t record) override {
    Entry e{std::string(key), record};
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), e), e);
    ++inserts;
    return true;
  }
  // Key and record must both match, so of several records with one key only the named one goes. A
  // miss returns false and leaves the count of removes alone.
  bool remove(std::string_view key, uint32_t record) override {
    auto it = std::find(entries_.begin(), entries_.end(), Entry{std::string(key), record});
    if (it == entries_.end()) return false;
    entries_.erase(it);
    ++removes;
    return true;
  }
  uint32_t first() override { return at(0); }
  // With no entries, size() - 1 wraps round to the value of kNone, and at() then answers 0.
  uint32_t last() override { return at(entries_.size() - 1); }
  // From kNone the sum wraps to 0, so next() on an unset cursor starts at the first entry.
  uint32_t next() override { return at(cursor_ + 1); }
  uint32_t prev() override { return cursor_ == 0 ? at(kNone) : at(cursor_ - 1); }
  // Only the first v.size() bytes of each key are compared, so "B" matches the key of BB exactly.
  // Without a match the cursor rests on the first greater key, or on kNone with result 0 when
  // there is none. A value longer than the key is cut first, since it could never compare equal.
  uint32_t seek(std::string_view value, bool* exact) override {
    std::string v(value.substr(0, static_cast<size_t>(length_)));
    size_t i = 0;
    while (i < entries_.size() && entries_[i].key.compare(0, v.size(), v) < 0) ++i;
    *exact = i < entries_.size() && entries_[i].key.compare(0, v.size(), v) == 0;
    return at(i);
  }
  // On a miss the cursor stays where it was.
  bool position(std::string_view key, uint32_t record) override {
    auto it = std::find(entries_.begin(), entries_.end(), Entry{std::string(key), record});
    if (it == entries_.end()) return false;
    cursor_ = static_cast<size_t>(it - entries_.begin());
    return true;
  }
  std::string cursor_key() const override {
    return cursor_ < entries_.size() ? entries_[cursor_].key : std::string();
  }
  int inserts = 0, removes = 0;

 private:
  struct Entry {
    std::string key;
    uint32_t record;
    // Members compare in declaration order, key first and record second, so equal keys stand in
    // record order. The default also supplies the equality that std::find uses above.
    auto operator<=>(const Entry&) const = default;
  };
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Every cursor move but position() ends here: a position past the end becomes kNone and gives 0,
  // which is no record number because records count from 1.
  uint32_t at(size_t i) {
    cursor_ = i < entries_.size() ? i : kNone;
    return cursor_ == kNone ? 0 : entries_[cursor_].record;
  }
  std::string path_ = "fake.ntx", expression_ = "NAME";
  int field_, length_;
  std::vector<Entry> entries_;
  size_t cursor_ = kNone;
};

class IndexOrder : public TableTest {
 protected:
  // Names in record order; '-' before a name marks it deleted. The fake index is built over all.
  std::unique_ptr<Table> table_with(const std::vector<std::string>& names, bool exclusive = true) {
    EXPECT_TRUE(tables::create_table(env_, "t", simple_fields()));
    auto t = tables::open_table(env_, "t", "", exclusive);
    // No lock_record() is needed in shared mode either: the append leaves the new record locked
    // for the replace and the delete that follow.
    for (const std::string& n : names) {
      EXPECT_TRUE(t->append_blank());
      bool del = n[0] == '-';
      EXPECT_TRUE(t->replace("NAME", Value::C(del ? n.substr(1) : n)));
      if (del) {
        EXPECT_TRUE(t->delete_record());
      }
    }
    // Drops the locks left by the appends, so that a shared test starts with none and must take
    // its own.
    t->unlock();
    auto index = std::make_unique<FakeIndex>(0, 4);
    // The table takes ownership below. This raw pointer serves only to read the counters and is
    // valid only while the table lives.
    index_ = index.get();
    // go_to() reaches deleted records too, so their keys enter the index and the table itself has
    // to pass over them.
    for (uint32_t r = 1; r <= t->record_count(); ++r) {
      t->go_to(r);
      index->insert(index->key_of(*t), r);
    }
    EXPECT_TRUE(dynamic_cast<tables::DbfTable&>(*t).attach_index(std::move(index)));
    EXPECT_EQ(t->order(), 1);
    return t;
  }
  static std::string walk(Table& t, bool backward = false) {
    std::string s;
    if (backward) {
      // Skipping back from the first record sets bof but stays on that record, so bof must end the
      // loop or its letter would be added without end. eof covers a table with no visible record.
      for (t.go_bottom(); !t.bof() && !t.eof(); t.skip(-1)) s += t.get_string("NAME")[0];
    } else {
      for (t.go_top(); !t.eof(); t.skip()) s += t.get_string("NAME")[0];
    }
    return s;
  }
  FakeIndex* index_ = nullptr;
};

TEST_F(IndexOrder, NavigationFollowsKeysAndSkipsDeleted) {
  auto t = table_with({"D", "B", "-A", "E", "C", "-F"});
  EXPECT_EQ(walk(*t), "BCDE");
  EXPECT_EQ(walk(*t, true), "EDCB");
  // Deleted A has the lowest key, so the step back from B meets it, finds nothing visible beyond
  // and returns to B.
  t->go_top();
  t->skip(-1);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 2u);  // stays on B
  t->go_bottom();
  t->skip();
  EXPECT_TRUE(t->eof());
  t->skip(-1);
  EXPECT_EQ(t->get_string("NAME")[0], 'E');
  t->go_to(1);  // physical move to D, then on in key order
  // The index cursor has to be set to D's key first: the next key is E, record 4, while the next
  // record in the file would be B.
  t->skip();
  EXPECT_EQ(t->get_string("NAME")[0], 'E');
  EXPECT_EQ(t->current_key(), "E   ");
  // Order 0 is record order: records 1, 2, 4 and 5 are visible, giving DBEC. Order 2 is refused
  // because one index is attached.
  ASSERT_TRUE(t->set_order(0));
  EXPECT_EQ(walk(*t), "DBEC");
  EXPECT_FALSE(t->set_order(2));
}

TEST_F(IndexOrder, SeekExactSoftHardAndPrefix) {
  auto t = table_with({"BB", "-BC", "BD", "DA"});
  // The index still holds deleted BC, so a seek for it hits an exact key that must not count as
  // found. The soft seek goes on to BD, the hard one ends at eof.
  struct Case {
    const char* key;
    bool soft;
    bool found;
    const char* at;  // name there, "eof" at end
  } cases[] = {
      {"BD", true, true, "BD"},      {"B", true, true, "BB"},  {"BC", true, false, "BD"},
      {"BC", false, false, "eof"},   {"C", true, false, "DA"}, {"E", true, false, "eof"},
      {"DA  xyz", true, true, "DA"},  // longer than the key: cut
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t->seek(c.key, c.soft), c.found) << c.key;
    EXPECT_EQ(t->found(), c.found) << c.key;
    std::string at = t->eof() ? "eof" : t->get_string("NAME").substr(0, 2);
    EXPECT_EQ(at, c.at) << c.key;
  }
  // The last case left found() true, so this shows that even a skip of no records clears it.
  t->skip(0);
  EXPECT_FALSE(t->found());
}

TEST_F(IndexOrder, ReplaceAndAppendKeepTheIndexCurrent) {
  auto t = table_with({"B", "D"}, false);
  // Building the index has already counted inserts, so the test compares with this value and not
  // with 0.
  int inserts = index_->inserts;
  t->go_top();
  ASSERT_TRUE(t->lock_record());
  ASSERT_TRUE(t->replace("QTY", Value::N(5)));  // not a key field: index untouched
  EXPECT_EQ(index_->inserts, inserts);
  // The old key B goes and E comes in for the same record 1, which now follows D.
  ASSERT_TRUE(t->replace("NAME", Value::C("E")));
  EXPECT_EQ(index_->removes, 1);
  EXPECT_EQ(walk(*t), "DE");
  ASSERT_TRUE(t->append_blank());  // blank key first in order
  EXPECT_EQ(walk(*t), " DE");
  // The blank key sorts before the letters, so the top is the new record 3.
  t->go_top();
  ASSERT_TRUE(t->lock_record());
  ASSERT_TRUE(t->replace("NAME", Value::C("A")));
  EXPECT_EQ(walk(*t), "ADE");
  EXPECT_TRUE(t->seek("E"));
  // Record 1 began as B: the seek by its new key still leads to the same record.
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->copy_to("sorted"));
  // The copy is opened without an index, so ADE in record order shows that copy_to() wrote the
  // records in key order.
  auto s = tables::open_table(env_, "sorted", "", true);
  EXPECT_EQ(walk(*s), "ADE");
}

TEST_F(IndexOrder, RealNtxIndexStaysCurrentUnderSharedChanges) {
  ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
  auto t = tables::open_table(env_, "t", "", false);
  for (const char* n : {"K", "C", "X"}) {
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", Value::C(n)));
  }
  ASSERT_TRUE(t->create_index("byname", "NAME")) << error_texts();
  EXPECT_EQ(walk(*t), "CKX");
  // A second handle on the same table and index changes both, and the first must see it without
  // reopening. K is record 1, C 2, X 3 and the appended A 4.
  auto other = tables::open_table(env_, "t", "O", false);
  ASSERT_TRUE(other->open_index("BYNAME")) << error_texts();
  ASSERT_TRUE(other->append_blank());
  ASSERT_TRUE(other->replace("NAME", Value::C("A")));
  other->go_top();
  ASSERT_TRUE(other->seek("K"));
  ASSERT_TRUE(other->lock_record());
  ASSERT_TRUE(other->delete_record());
  // K's deletion hides it from the first handle, and A, added by the other one, comes first.
  EXPECT_EQ(walk(*t), "ACX");
  EXPECT_TRUE(t->seek("X"));
  EXPECT_FALSE(t->seek("K", false));
  EXPECT_TRUE(errors_.empty()) << error_texts();
}

}  // namespace
}  // namespace rd::test
