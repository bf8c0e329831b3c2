// Index updates cut short at each of their writes: inserts and removes that split and merge
// pages over three levels, with every write from the Nth on lost (a process killed). The tree is
// then whole, in key order, and holds the keys it held before the update or those after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/memory_file.h"
#include "tables/ntx_build.h"
#include "tables/ntx_format.h"
#include "tables/ntx_tree.h"
#include "tables/ntx_verify.h"

namespace rd::test {
namespace {

using tables::ntx::Tree;
using tables::ntx::WalkReport;

constexpr int kKeyLength = 100;  // 8 keys a page: three levels from a few hundred keys

std::string key_of(uint32_t n) {
  char k[16];
  std::snprintf(k, sizeof k, "K%06u", n);
  return k;
}

std::shared_ptr<MemoryFileData> empty_index() {
  auto data = std::make_shared<MemoryFileData>();
  MemoryFile file(data);
  tables::ntx::KeySorter keys(kKeyLength);
  keys.sort();
  std::string why;
  EXPECT_TRUE(
      tables::ntx::write_index(file, tables::ntx::make_header(kKeyLength, 0, "NAME"), keys, &why))
      << why;
  return data;
}

// The (key, record) pairs in tree order, with the walk's faults.
WalkReport walk(const std::shared_ptr<MemoryFileData>& data) {
  MemoryFile file(data);
  return tables::ntx::walk_index(file);
}

std::vector<uint32_t> records(const WalkReport& report) {
  std::vector<uint32_t> out;
  for (const auto& e : report.entries) out.push_back(e.record);
  std::sort(out.begin(), out.end());
  return out;
}

struct Update {
  bool insert;
  uint32_t record;
};

// A tree of 300 keys in random order, then a mix of updates; every seventh update is cut at each
// of its writes.
TEST(NtxWriteFaults, AnUpdateKilledAtAnyWriteLeavesTheOldOrTheNewTree) {
  std::mt19937 rng(11);
  std::vector<uint32_t> order(300);
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<Update> updates;
  for (uint32_t i = 0; i < 60; ++i) updates.push_back({true, 1000 + i});    // splits
  for (uint32_t i = 0; i < 120; ++i) updates.push_back({false, order[i]});  // merges
  auto base = empty_index();
  {
    MemoryFile file(base);
    Tree tree(file, true);
    ASSERT_TRUE(tree.open());
    for (uint32_t r : order) ASSERT_TRUE(tree.insert(key_of(r), r));
  }
  int points = 0;
  for (size_t u = 0; u < updates.size(); u += 7) {
    for (int cut = 1;; ++cut) {
      auto data = std::make_shared<MemoryFileData>(*base);
      std::vector<uint32_t> before;
      {
        MemoryFile file(data);
        Tree tree(file, true);
        ASSERT_TRUE(tree.open());
        for (size_t i = 0; i < u; ++i) {
          const Update& up = updates[i];
          ASSERT_TRUE(up.insert ? tree.insert(key_of(up.record), up.record)
                                : tree.remove(key_of(up.record), up.record));
        }
        before = records(walk(data));
        data->fail_from_write = data->writes + cut;
        const Update& up = updates[u];
        const bool ok = up.insert ? tree.insert(key_of(up.record), up.record)
                                  : tree.remove(key_of(up.record), up.record);
        const bool reached = data->writes >= data->fail_from_write;
        data->fail_from_write = -1;
        if (!reached) {
          EXPECT_TRUE(ok);
          break;
        }
        ++points;
        EXPECT_NE(tree.fault(), tables::ntx::Fault::None) << "update " << u << " cut " << cut;
      }
      WalkReport report = walk(data);
      EXPECT_TRUE(report.faults.empty())
          << "update " << u << " cut " << cut << ": " << report.faults.front();
      std::vector<uint32_t> after = records(report), with = before;
      const Update& up = updates[u];
      if (up.insert) {
        with.insert(std::upper_bound(with.begin(), with.end(), up.record), up.record);
      } else {
        with.erase(std::find(with.begin(), with.end(), up.record));
      }
      EXPECT_TRUE(after == before || after == with) << "update " << u << " cut " << cut;
      for (size_t i = 1; i < report.entries.size(); ++i) {
        ASSERT_LE(report.entries[i - 1].key, report.entries[i].key);
      }
    }
  }
  EXPECT_GT(points, 30);
}

}  // namespace
}  // namespace rd::test
