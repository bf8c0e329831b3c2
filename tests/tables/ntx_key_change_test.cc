// A record's key change (remove the old entry, insert the new one) under one hold of the index
// update lock: the file goes through the same writes as with a lock per call, one lock is taken
// instead of two, another station's change between holds is still seen, and a fault ends the hold
// before the operator is asked, so no station waits on a lock while the question is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "support/fakes.h"
#include "support/memory_file.h"
#include "tables/key_expression.h"
#include "tables/ntx_build.h"
#include "tables/ntx_index.h"
#include "tables/ntx_tree.h"
#include "tables/work_areas.h"

namespace rd::tables::ntx {
namespace {

using test::LockCall;
using test::MemoryFile;
using test::MemoryFileData;

std::string key(int n) { return std::to_string(100000 + n); }

// An index of keys 100001..102000 (records 1..2000), 6 bytes, in a file of its own.
std::shared_ptr<MemoryFileData> index_file() {
  MemoryFile file;
  KeySorter keys(6);
  for (int r = 1; r <= 2000; ++r) keys.add(key(r), static_cast<uint32_t>(r));
  keys.sort();
  std::string error;
  EXPECT_TRUE(write_index(file, make_header(6, 0, "NAME"), keys, &error)) << error;
  return file.data();
}

size_t locks_taken(const std::vector<LockCall>& calls) {
  size_t n = 0;
  for (const LockCall& c : calls) n += c.unlock ? 0 : 1;
  return n;
}

TEST(NtxKeyChange, OneHoldWritesWhatALockPerCallWrites) {
  auto held_data = std::make_shared<MemoryFileData>(*index_file());
  auto plain_data = std::make_shared<MemoryFileData>(*held_data);
  MemoryFile held_file(held_data), plain_file(plain_data);
  Tree held(held_file, true), plain(plain_file, true);
  ASSERT_TRUE(held.open() && plain.open());
  // Record 700 moves to the end (a new last leaf key), record 5 to the middle.
  for (auto [from, to] : {std::pair{700, 2500}, std::pair{5, 1000}}) {
    ASSERT_TRUE(held.hold_update());
    EXPECT_TRUE(held.remove(key(from), from));
    EXPECT_FALSE(held.position(key(from), from));
    EXPECT_TRUE(held.insert(key(to), from));
    held.release_hold();
    EXPECT_TRUE(plain.remove(key(from), from));
    EXPECT_FALSE(plain.position(key(from), from));
    EXPECT_TRUE(plain.insert(key(to), from));
  }
  EXPECT_EQ(held_data->bytes, plain_data->bytes);  // version counter included
  EXPECT_EQ(held_data->writes, plain_data->writes);
  EXPECT_EQ(locks_taken(held_file.locks), 2u);
  EXPECT_EQ(locks_taken(plain_file.locks), 6u);
  for (const LockCall& c : held_file.locks) EXPECT_TRUE(c.unlock || c.exclusive);
  EXPECT_TRUE(held_file.locks.back().unlock);

  // Another station's insert after the hold is seen by the next call.
  MemoryFile other_file(held_data);
  Tree other(other_file, true);
  ASSERT_TRUE(other.open());
  ASSERT_TRUE(other.insert("099999", 3000));
  bool exact = false;
  EXPECT_EQ(held.seek("099999", &exact), 3000u);
  EXPECT_TRUE(exact);
}

TEST(NtxKeyChange, AFaultEndsTheHoldBeforeTheOperatorIsAsked) {
  auto data = index_file();
  auto owned = std::make_unique<MemoryFile>(data);
  MemoryFile* file = owned.get();
  test::FakeClock clock;
  std::vector<bool> lock_held_when_asked;
  TableEnv env(platform::real_file_system(), clock, [&](const platform::RuntimeError&) {
    lock_held_when_asked.push_back(!file->locks.empty() && !file->locks.back().unlock);
    return platform::ErrorAction::Default;
  });
  auto tree = std::make_unique<Tree>(*file, true);
  ASSERT_TRUE(tree->open());
  std::string error;
  auto expression = KeyExpression::compile("NAME", {{"NAME", 'C', 6, 0}}, &error);
  ASSERT_TRUE(expression) << error;
  NtxIndex index(env, "t.ntx", std::move(owned), std::move(tree), std::move(expression));

  data->fail_from_write = data->writes + 1;  // the removal's first write fails
  EXPECT_FALSE(index.change_key(key(7), key(2500), 7));
  data->fail_from_write = -1;
  EXPECT_EQ(lock_held_when_asked, std::vector<bool>{false});
  // The old entry stayed, so the new one was kept out: the record is in the index once.
  EXPECT_TRUE(index.position(key(7), 7));
  EXPECT_FALSE(index.position(key(2500), 7));
}

}  // namespace
}  // namespace rd::tables::ntx
