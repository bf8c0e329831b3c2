// NTX B-tree tests on an in-memory file: page sizes, bulk build, seek, skip both ways, inserts
// and removes against a model (splits and merges over several levels), the free list, shared use
// by two handles (locks, version counter, cache), writes cut off part-way, damaged pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string_view>

#include "support/memory_file.h"
#include "tables/ntx_build.h"
#include "tables/ntx_format.h"
#include "tables/ntx_tree.h"
#include "tables/ntx_verify.h"

namespace rd::tables::ntx {
namespace {

using test::MemoryFile;
using test::MemoryFileData;
using Pair = std::pair<std::string, uint32_t>;

std::shared_ptr<MemoryFileData> build(const std::vector<Pair>& entries, int key_length,
                                      const std::string& expression = "KEY") {
  MemoryFile file;
  KeySorter keys(key_length);
  for (const auto& [k, r] : entries) keys.add(k, r);
  keys.sort();
  std::string error;
  EXPECT_TRUE(write_index(file, make_header(key_length, 0, expression), keys, &error)) << error;
  return file.data();
}

std::vector<Pair> scan_forward(Tree& tree) {
  std::vector<Pair> out;
  for (uint32_t r = tree.first(); r != 0; r = tree.next()) out.push_back({tree.cursor_key(), r});
  return out;
}

std::vector<Pair> scan_backward(Tree& tree) {
  std::vector<Pair> out;
  for (uint32_t r = tree.last(); r != 0; r = tree.prev()) out.push_back({tree.cursor_key(), r});
  std::reverse(out.begin(), out.end());
  return out;
}

WalkReport walk(const std::shared_ptr<MemoryFileData>& data) {
  MemoryFile file(data);
  return walk_index(file);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

std::string random_key(std::mt19937& rng, int length, int alphabet) {
  std::string k(length, ' ');
  for (char& c : k) c = static_cast<char>('A' + rng() % alphabet);
  return k;
}

TEST(NtxFormat, PageSizesFollowTheKeyLength) {
  struct Case {
    int key_length, max, half;
  } cases[] = {{15, 38, 19}, {8, 54, 27}, {1, 90, 45}, {10, 50, 25}, {250, 2, 1}, {11, 46, 23}};
  for (const auto& c : cases) {
    Header h = make_header(c.key_length, 0, "X");
    EXPECT_EQ(h.max_keys, c.max) << "key length " << c.key_length;
    EXPECT_EQ(h.half, c.half) << "key length " << c.key_length;
    EXPECT_EQ(h.item_size, c.key_length + 8);
  }
  EXPECT_EQ(max_keys_for(400), 0);
}

TEST(NtxFormat, HeaderBytesAtTheirOffsets) {
  Header h = make_header(15, 2, "pkasa+DESCEND(kod13)");
  h.version = 0x1234;
  h.root = 0x0800;
  h.free_page = 0x0C00;
  uint8_t page[kPageSize];
  encode_header(h, page);
  EXPECT_EQ(get16(page + 0), 6);
  EXPECT_EQ(get16(page + 2), 0x1234);
  EXPECT_EQ(get32(page + 4), 0x0800u);
  EXPECT_EQ(get32(page + 8), 0x0C00u);
  EXPECT_EQ(get16(page + 12), 23);
  EXPECT_EQ(get16(page + 14), 15);
  EXPECT_EQ(get16(page + 16), 2);
  EXPECT_EQ(get16(page + 18), 38);
  EXPECT_EQ(get16(page + 20), 19);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 22)), "pkasa+DESCEND(kod13)");
  for (size_t i = 22 + 20; i < kPageSize; ++i) ASSERT_EQ(page[i], 0) << "byte " << i;
  Header back;
  std::string error;
  ASSERT_TRUE(decode_header(page, &back, &error)) << error;
  EXPECT_EQ(back.expression, h.expression);
  EXPECT_EQ(back.max_keys, 38);
}

TEST(NtxFormat, PageSlotsAndItems) {
  Header h = make_header(3, 0, "K");
  Page page;
  page.offset = kPageSize;
  page.entries = {{2048, 7, "ABC"}, {3072, 9, "ABD"}};
  page.right = 4096;
  uint8_t bytes[kPageSize];
  encode_page(page, h, bytes);
  const size_t start = 2 + 2 * (h.max_keys + 1);
  EXPECT_EQ(get16(bytes), 2);
  EXPECT_EQ(get16(bytes + 2), start);
  EXPECT_EQ(get16(bytes + 4), start + 11);
  EXPECT_EQ(get32(bytes + start), 2048u);
  EXPECT_EQ(get32(bytes + start + 4), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + start + 8), 3), "ABC");
  EXPECT_EQ(get32(bytes + start + 22), 4096u);  // the item after the last key: right child only
  Page back;
  std::string error;
  ASSERT_TRUE(decode_page(bytes, kPageSize, h, 5 * kPageSize, &back, &error)) << error;
  EXPECT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.right, 4096u);
}

// A child page must lie wholly inside the file. The last page offset below 4 GiB ends at 2^32,
// which must not wrap round to 0 and pass in a small file.
TEST(NtxFormat, ChildPagesLieWhollyInsideTheFile) {
  const Header h = make_header(3, 0, "K");
  struct Case {
    uint32_t child;
    uint64_t file_size;
    bool accepted;
  } cases[] = {
      {4 * kPageSize, 5 * kPageSize, true},       // the last page of the file
      {5 * kPageSize, 5 * kPageSize, false},      // just past the end
      {2 * kPageSize + 1, 5 * kPageSize, false},  // not on a page boundary
      {0xFFFFFC00u, 5 * kPageSize, false},        // its end 2^32 is far past the file
      {0xFFFFFC00u, uint64_t{1} << 32, true},     // a file of 4 GiB holds it
  };
  for (const Case& c : cases) {
    Page page;
    page.offset = kPageSize;
    page.entries = {{c.child, 7, "ABC"}};
    page.right = 2 * kPageSize;
    uint8_t bytes[kPageSize];
    encode_page(page, h, bytes);
    Page back;
    std::string error;
    EXPECT_EQ(decode_page(bytes, kPageSize, h, c.file_size, &back, &error), c.accepted)
        << c.child << " in " << c.file_size << ": " << error;
  }
}

// Bulk build over sizes around page and level boundaries, with duplicate keys.
TEST(NtxBuild, ScansBothWaysInKeyOrder) {
  for (int n : {0, 1, 38, 39, 40, 1000, 1483, 60000}) {
    std::mt19937 rng(n);
    std::vector<Pair> entries;
    for (int i = 1; i <= n; ++i)
      entries.push_back({random_key(rng, 15, 6), static_cast<uint32_t>(i)});
    auto data = build(entries, 15);
    WalkReport report = walk(data);
    ASSERT_TRUE(report.faults.empty()) << n << ": " << joined(report.faults);
    std::sort(entries.begin(), entries.end());
    MemoryFile file(data);
    Tree tree(file, false);
    ASSERT_TRUE(tree.open());
    EXPECT_EQ(scan_forward(tree), entries) << n;
    EXPECT_EQ(scan_backward(tree), entries) << n;
    if (n == 60000) {
      EXPECT_EQ(report.depth, 4);  // 1539 leaves, 40, 2, root
      // Pages full but for the spread: close to n / 38 leaves.
      EXPECT_LT(report.pages, static_cast<size_t>(n / 38 + n / 38 / 38 + 8));
    }
  }
}

TEST(NtxTree, SeekExactSoftPrefixAndTooLong) {
  auto data = build({{"AAA", 1}, {"ABA", 2}, {"ABB", 3}, {"ABC", 4}, {"B  ", 5}, {"ABB", 6}}, 3);
  MemoryFile file(data);
  Tree tree(file, false);
  ASSERT_TRUE(tree.open());
  struct Case {
    std::string value;
    uint32_t record;
    bool exact;
  } cases[] = {
      {"ABB", 3, true},    // first of two equal keys
      {"AB", 2, true},     // shorter: first key beginning with it
      {"ABBZZ", 3, true},  // longer than the key: cut
      {"ABBA", 3, true},   // cut to "ABB"
      {"AC", 5, false},    // soft: the next greater key
      {"", 1, true},       // empty: the first key
      {"C", 0, false},     // past the last key
      {"A", 1, true},
  };
  for (const auto& c : cases) {
    bool exact = !c.exact;
    EXPECT_EQ(tree.seek(c.value, &exact), c.record) << "seek " << c.value;
    EXPECT_EQ(exact, c.exact) << "seek " << c.value;
  }
  tree.seek("ABB", nullptr);
  EXPECT_EQ(tree.next(), 6u);
  EXPECT_EQ(tree.next(), 4u);
  EXPECT_EQ(tree.prev(), 6u);
  EXPECT_EQ(tree.prev(), 3u);
  EXPECT_TRUE(tree.position("ABB", 6));
  EXPECT_EQ(tree.next(), 4u);
  EXPECT_FALSE(tree.position("ABB", 9));
  EXPECT_EQ(tree.first(), 1u);
  EXPECT_EQ(tree.prev(), 0u);
  EXPECT_EQ(tree.last(), 5u);
  EXPECT_EQ(tree.next(), 0u);
}

// Random inserts and removes against a model, on a tree that grows to three levels and shrinks
// back to an empty root; freed pages are reused.
TEST(NtxTree, InsertAndRemoveKeepOrderAndShape) {
  auto data = build({}, 15);
  MemoryFile file(data);
  Tree tree(file, false);
  ASSERT_TRUE(tree.open());
  std::mt19937 rng(42);
  // Model: entries in tree order; equal keys in insertion order.
  std::vector<Pair> model;
  auto model_insert = [&](const std::string& k, uint32_t r) {
    auto it = std::upper_bound(model.begin(), model.end(), k,
                               [](const std::string& key, const Pair& p) { return key < p.first; });
    model.insert(it, {k, r});
  };
  // Three levels either way; the sanitizer build runs the smaller tree.
  const uint32_t n = std::getenv("RD_SANITIZED") ? 12000 : 30000;
  for (uint32_t r = 1; r <= n; ++r) {
    std::string k = random_key(rng, 15, r % 3 == 0 ? 2 : 20);  // many duplicates, many distinct
    ASSERT_TRUE(tree.insert(k, r)) << tree.error();
    model_insert(k, r);
  }
  WalkReport report = walk(data);
  ASSERT_TRUE(report.faults.empty()) << joined(report.faults);
  EXPECT_GE(report.depth, 3);
  EXPECT_EQ(scan_forward(tree), model);
  EXPECT_EQ(scan_backward(tree), model);

  std::shuffle(model.begin(), model.end(), rng);
  std::vector<Pair> gone(model.begin(), model.begin() + n * 2 / 3);
  model.erase(model.begin(), model.begin() + n * 2 / 3);
  for (const auto& [k, r] : gone) ASSERT_TRUE(tree.remove(k, r)) << r << " " << tree.error();
  EXPECT_FALSE(tree.remove(gone[0].first, gone[0].second));  // already gone
  std::stable_sort(model.begin(), model.end(),
                   [](const Pair& a, const Pair& b) { return a.first < b.first; });
  report = walk(data);
  ASSERT_TRUE(report.faults.empty()) << joined(report.faults);
  std::vector<Pair> scanned = scan_forward(tree);
  ASSERT_EQ(scanned.size(), model.size());
  // Among equal keys the tree keeps insertion order; the model lost it in the shuffle.
  std::multiset<Pair> a(scanned.begin(), scanned.end()), b(model.begin(), model.end());
  EXPECT_EQ(a, b);
  for (size_t i = 1; i < scanned.size(); ++i) ASSERT_LE(scanned[i - 1].first, scanned[i].first);

  for (const auto& [k, r] : scanned) ASSERT_TRUE(tree.remove(k, r));
  EXPECT_EQ(tree.first(), 0u);
  report = walk(data);
  ASSERT_TRUE(report.faults.empty()) << joined(report.faults);
  EXPECT_EQ(report.pages, 1u);
  EXPECT_GT(report.free_pages, 100u);
  size_t size_before = data->bytes.size();
  for (uint32_t r = 1; r <= 5000; ++r) ASSERT_TRUE(tree.insert(random_key(rng, 15, 20), r));
  EXPECT_EQ(data->bytes.size(), size_before);  // every new page came from the free list
  report = walk(data);
  EXPECT_TRUE(report.faults.empty()) << joined(report.faults);
  EXPECT_EQ(report.entries.size(), 5000u);
}

// The walk that hands on each entry (the listing of `keys`) reads pages in blocks: on a tree
// grown by single inserts, shrunk and grown again from its free list (pages far from walk order,
// over many blocks) it gives every entry in the tree's own order; across pages the order check
// names the record before the stray key.
TEST(NtxVerify, WalkHandsOnEveryEntryInTreeOrder) {
  auto data = build({}, 15);
  MemoryFile file(data);
  Tree tree(file, false);
  ASSERT_TRUE(tree.open());
  std::mt19937 rng(11);
  for (uint32_t r = 1; r <= 12000; ++r) ASSERT_TRUE(tree.insert(random_key(rng, 15, 20), r));
  std::vector<Pair> all = scan_forward(tree);
  for (size_t i = 0; i < all.size(); i += 3) ASSERT_TRUE(tree.remove(all[i].first, all[i].second));
  for (uint32_t r = 20001; r <= 22000; ++r) ASSERT_TRUE(tree.insert(random_key(rng, 15, 20), r));

  std::vector<Pair> visited;
  MemoryFile reader(data);
  WalkReport report = walk_index(reader, [&](std::string_view key, uint32_t record) {
    visited.push_back({std::string(key), record});
  });
  EXPECT_TRUE(report.faults.empty()) << joined(report.faults);
  EXPECT_TRUE(report.entries.empty());
  EXPECT_GT(report.pages, 3u * 64);  // several blocks of 64 pages
  EXPECT_GT(report.free_pages, 0u);
  EXPECT_EQ(visited, scan_forward(tree));
  std::vector<Pair> collected;
  for (const auto& e : walk(data).entries) collected.push_back({e.key, e.record});
  EXPECT_EQ(collected, visited);

  std::vector<Pair> entries;
  for (uint32_t r = 1; r <= 3000; ++r) entries.push_back({std::to_string(100000 + r), r});
  auto stray = build(entries, 6);
  const size_t at = stray->bytes.find("102000");
  ASSERT_NE(at, std::string::npos);
  stray->bytes.replace(at, 6, "099999");
  const std::string faults = joined(walk(stray).faults);
  EXPECT_NE(faults.find("key of record 2000 out of order after record 1999"), std::string::npos)
      << faults;
}

// Cursor moves survive changes made through another handle between two calls.
TEST(NtxShared, SecondHandleSeesChangesAndKeepsItsPlace) {
  std::vector<Pair> entries;
  for (uint32_t r = 1; r <= 2000; ++r) {
    char k[8];
    std::snprintf(k, sizeof k, "%06u", r * 10);
    entries.push_back({k, r});
  }
  auto data = build(entries, 6);
  MemoryFile fa(data), fb(data);
  Tree a(fa, true), b(fb, true);
  ASSERT_TRUE(a.open());
  ASSERT_TRUE(b.open());
  EXPECT_EQ(b.seek("010000", nullptr), 1000u);
  uint16_t version = get16(reinterpret_cast<const uint8_t*>(data->bytes.data()) + 2);
  ASSERT_TRUE(a.insert("010005", 5001));  // right after b's cursor
  ASSERT_TRUE(a.remove("010010", 1001));
  EXPECT_EQ(get16(reinterpret_cast<const uint8_t*>(data->bytes.data()) + 2), version + 2);
  EXPECT_EQ(b.next(), 5001u);
  EXPECT_EQ(b.next(), 1002u);
  // b's own entry removed by a: b goes on with the entry after it.
  ASSERT_TRUE(a.remove("010020", 1002));
  EXPECT_EQ(b.next(), 1003u);
  EXPECT_EQ(b.prev(), 5001u);
  for (uint32_t r = 0; r < 3000; ++r) ASSERT_TRUE(a.insert("000000", 6000 + r));  // splits
  EXPECT_EQ(b.prev(), 1000u);
  EXPECT_EQ(b.first(), 6000u);

  // Locks: b reads under the shared lock, a writes under the exclusive one, both 1 byte.
  ASSERT_FALSE(fb.locks.empty());
  EXPECT_EQ(fb.locks.front().offset, 1000000000u);
  EXPECT_EQ(fb.locks.front().length, 1u);
  EXPECT_FALSE(fb.locks.front().exclusive);
  EXPECT_TRUE(fa.locks.front().exclusive);
  EXPECT_EQ(fa.locks.front().offset, 1000000000u);
  for (const auto* f : {&fa, &fb}) {
    int held = 0;
    for (const auto& call : f->locks) held += call.unlock ? -1 : 1;
    EXPECT_EQ(held, 0);
  }

  // Extended positions: bit 0x20 of the signature.
  // The first call of each handle finds the bit after its lock and locks again where it says.
  data->bytes[0] = static_cast<char>(0x26);
  b.first();
  a.insert("999998", 8);
  fa.locks.clear();
  fb.locks.clear();
  b.first();
  a.insert("999999", 9);
  ASSERT_GE(fb.locks.size(), 2u);
  uint64_t base = 4294901759ULL;
  EXPECT_GE(fb.locks[0].offset, base + 1);
  EXPECT_LE(fb.locks[0].offset, base + 65536);
  EXPECT_EQ(fb.locks[0].length, 1u);
  bool saw_writer = false;
  for (const auto& call : fa.locks) {
    if (!call.unlock && call.exclusive) {
      saw_writer = true;
      EXPECT_EQ(call.offset, base);
      EXPECT_EQ(call.length, 65537u);
    }
  }
  EXPECT_TRUE(saw_writer);
}

// A process killed between two writes of an insert (the Nth write and all after it lost)
// leaves a tree whose pointers are all valid and that still holds every earlier key.
TEST(NtxTree, WritesCutOffPartWayLeaveAWholeTree) {
  std::mt19937 rng(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 400; ++i) keys.push_back(random_key(rng, 15, 26));
  for (int cut = 1; cut <= 12; ++cut) {
    auto data = build({}, 15);
    {
      MemoryFile file(data);
      Tree tree(file, true);
      ASSERT_TRUE(tree.open());
      for (int i = 0; i < 300; ++i) ASSERT_TRUE(tree.insert(keys[i], i + 1));
      data->fail_from_write = data->writes + cut;
      for (int i = 300; i < 400; ++i) {
        if (!tree.insert(keys[i], i + 1)) break;
      }
      data->fail_from_write = -1;
    }
    WalkReport report = walk(data);
    for (const auto& f : report.faults) {
      EXPECT_NE(f.find("out of order"), std::string::npos) << "cut " << cut << ": " << f;
    }
    std::set<uint32_t> present;
    for (const auto& e : report.entries) present.insert(e.record);
    for (uint32_t r = 1; r <= 300; ++r)
      ASSERT_TRUE(present.count(r)) << "cut " << cut << " lost " << r;
  }
}

// Damaged files: each fault is reported by the walk and by the tree, without a crash, a read
// outside the file or an endless loop.
TEST(NtxTree, DamagedPagesAreClearErrors) {
  std::vector<Pair> entries;
  for (uint32_t r = 1; r <= 10000; ++r) entries.push_back({std::to_string(100000 + r), r});
  const auto good = build(entries, 6);
  MemoryFile probe(good);
  Tree t(probe, false);
  ASSERT_TRUE(t.open());
  const uint32_t root = t.header().root;
  const size_t slots = 2;
  const size_t items = 2 + 2 * (t.header().max_keys + 1);
  auto* root_bytes = reinterpret_cast<uint8_t*>(good->bytes.data()) + root;
  const uint32_t first_child = get32(root_bytes + get16(root_bytes + slots));

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* walk_says;
  } cases[] = {
      {"key count over the maximum",
       [&](std::string& b) { put16(reinterpret_cast<uint8_t*>(b.data()) + root, 500); },
       "above maximum"},
      {"slot outside the page",
       [&](std::string& b) { put16(reinterpret_cast<uint8_t*>(b.data()) + root + slots, 1020); },
       "outside the item area"},
      {"child beyond the file",  // the last page offset below 4 GiB: its end is 2^32
       [&](std::string& b) {
         put32(reinterpret_cast<uint8_t*>(b.data()) + root + items, 0xFFFFFC00u);
       },
       "outside the file"},
      {"cycle: a child names the root",
       [&](std::string& b) {
         auto* p = reinterpret_cast<uint8_t*>(b.data()) + first_child;
         // The first child of the root's first child becomes the root.
         put32(p + get16(p + slots), root);
       },
       "reached twice"},
      {"root beyond the file",
       [&](std::string& b) { put32(reinterpret_cast<uint8_t*>(b.data()) + 4, 0x40000000u); },
       "root offset"},
      {"file cut short", [&](std::string& b) { b.resize(b.size() / 2); }, "outside the file"},
  };
  for (const auto& c : cases) {
    auto data = std::make_shared<MemoryFileData>(*good);
    c.damage(data->bytes);
    WalkReport report = walk(data);
    ASSERT_FALSE(report.faults.empty()) << c.name;
    EXPECT_NE(joined(report.faults).find(c.walk_says), std::string::npos)
        << c.name << ": " << joined(report.faults);
    MemoryFile file(data);
    Tree tree(file, true);
    if (!tree.open()) {
      EXPECT_EQ(tree.fault(), Fault::Corrupt) << c.name;
      continue;
    }
    // Every cursor move ends; a fault is reported as corruption.
    size_t moves = 0;
    bool corrupt = false;
    for (uint32_t r = tree.first(); r != 0 && moves < 20000; r = tree.next()) ++moves;
    corrupt |= tree.fault() == Fault::Corrupt;
    bool exact = false;
    tree.seek("101500", &exact);
    corrupt |= tree.fault() == Fault::Corrupt;
    tree.insert("101500", 99999);
    corrupt |= tree.fault() == Fault::Corrupt;
    EXPECT_TRUE(corrupt) << c.name;
    EXPECT_LT(moves, 10000u) << c.name;
  }
}

}  // namespace
}  // namespace rd::tables::ntx
