// The numbers the wholesale program on the other stations relies on, written out as literals:
// where each lock lies in a table or index file, the byte that stands for the share mode, and the
// table header bytes it reads. Each is checked against what our code does: the lock calls it makes
// (logged at the file system), the bytes another process sees locked while we hold them, and the
// header of a table our layer wrote, read back raw. Nothing here is computed from our own
// constants, so a wrong constant in the code fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "posting/posting_world.h"
#include "support/lock_log_fs.h"
#include "tables/dbf_table.h"
#include "tables/lock_layout.h"
#include "tables/lock_probe.h"
#include "tables/work_areas.h"

namespace rd::test {
namespace {

using platform::LockKind;
using platform::LockWait;
using tables::LockPositions;
using Call = LockLogFileSystem::Call;

constexpr LockKind kEx = LockKind::Exclusive;
constexpr LockKind kSh = LockKind::Shared;
constexpr LockWait kAtOnce = LockWait::FailAtOnce;
constexpr LockWait kWaits = LockWait::UntilGranted;
constexpr LockPositions kNormal = LockPositions::Normal;
constexpr LockPositions kExtended = LockPositions::Extended;

// What another process sees on one byte: no lock, a shared lock or an exclusive lock.
enum class Seen { None, Shared, Exclusive };

const char* name(Seen s) {
  return s == Seen::None ? "none" : s == Seen::Shared ? "shared" : "exclusive";
}

Seen seen(LockProbe& probe, uint64_t byte) {
  if (probe.held(byte, 1, LockProbe::kShared)) return Seen::Exclusive;
  if (probe.held(byte, 1, LockProbe::kExclusive)) return Seen::Shared;
  return Seen::None;
}

Seen seen_as(LockKind kind) { return kind == kEx ? Seen::Exclusive : Seen::Shared; }

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ends_with_lower(std::string s, const std::string& tail) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The operations whose lock calls are pinned.
enum class Op {
  kLockRecord5,  // lock record 5 of a table of ten records
  kLockTable,
  kAppend,  // append to that table: the header lock, then the lock of the new record 11
  kIndexRead,
  kIndexUpdate,
  kPostSale,  // post one sale: the first lock on the document-kind table is the counter's
};

struct LockRow {
  const char* what;
  Op op;
  LockPositions positions;
  int nth;             // which lock call of the operation on its file (0 = the first)
  uint64_t first;      // first byte
  uint64_t first_max;  // the highest first byte allowed (a reader's byte is drawn at random)
  uint64_t length;
  LockKind kind;
  LockWait wait;
  bool stays;  // still held when the operation returns, so the probe sees it
};

constexpr uint64_t kShareModeByte = 4294967296ULL;  // 2^32

// clang-format off
const LockRow kLocks[] = {
  // Table file, normal positions: base 1,000,000,000.
  {"record lock: base + record number", Op::kLockRecord5, kNormal, 0,
   1000000005, 1000000005, 1, kEx, kAtOnce, true},
  {"table lock: base + 1, one thousand million bytes", Op::kLockTable, kNormal, 0,
   1000000001, 1000000001, 1000000000, kEx, kAtOnce, true},
  {"append / header rewrite lock: the base byte, waiting", Op::kAppend, kNormal, 0,
   1000000000, 1000000000, 1, kEx, kWaits, false},
  {"append: lock of the new record (count + 1 = 11)", Op::kAppend, kNormal, 1,
   1000000011, 1000000011, 1, kEx, kAtOnce, true},
  // Table file, extended positions: base 4,000,000,000.
  {"record lock, extended", Op::kLockRecord5, kExtended, 0,
   4000000005, 4000000005, 1, kEx, kAtOnce, true},
  {"table lock, extended: 294,967,295 bytes up to 2^32 - 1", Op::kLockTable, kExtended, 0,
   4000000001, 4000000001, 294967295, kEx, kAtOnce, true},
  {"append / header rewrite lock, extended", Op::kAppend, kExtended, 0,
   4000000000, 4000000000, 1, kEx, kWaits, false},
  {"append: lock of the new record, extended", Op::kAppend, kExtended, 1,
   4000000011, 4000000011, 1, kEx, kAtOnce, true},
  // Index file, normal positions: one byte at 1,000,000,000, shared to read, exclusive to update.
  {"index read lock", Op::kIndexRead, kNormal, 0,
   1000000000, 1000000000, 1, kSh, kWaits, true},
  {"index update lock", Op::kIndexUpdate, kNormal, 0,
   1000000000, 1000000000, 1, kEx, kWaits, true},
  // Index file, extended positions: base 4,294,901,759; a reader takes base + 1..65,536, the
  // writer the 65,537 bytes from the base.
  {"index read lock, extended: one byte in base + 1 .. base + 65,536", Op::kIndexRead, kExtended,
   0, 4294901760, 4294967295, 1, kSh, kWaits, true},
  {"index update lock, extended", Op::kIndexUpdate, kExtended, 0,
   4294901759, 4294901759, 65537, kEx, kWaits, true},
  // The document counter: a record lock on its row of the document-kind table, which is record 2
  // ("SD ") in the posting world.
  {"document counter lock: record 2 of the document-kind table", Op::kPostSale, kNormal, 0,
   1000000002, 1000000002, 1, kEx, kAtOnce, false},
};
// clang-format on

// The share mode of an open table, as another process sees it on the bytes around 2^32.
struct ShareRow {
  const char* what;
  bool exclusive_open;
  uint64_t byte;
  Seen expected;
};

// clang-format off
const ShareRow kShares[] = {
  {"share-mode byte of a shared open: 2^32, shared lock", false, 4294967296ULL, Seen::Shared},
  {"the byte below it is not part of it", false, 4294967295ULL, Seen::None},
  {"the byte above it is not part of it", false, 4294967297ULL, Seen::None},
#ifndef _WIN32
  // On Windows the share mode keeps the probe from opening the file at all.
  {"share-mode byte of an exclusive open: 2^32, exclusive lock", true, 4294967296ULL,
   Seen::Exclusive},
#endif
};
// clang-format on

// Table header bytes (little-endian), of a table created on 2024-05-15 with eight fields (a C field
// of 300, N 8.2, D, five C fields of 1) and then given 300 shared appends on 2025-01-31.
struct HeaderRow {
  const char* what;
  size_t offset;
  size_t size;
  uint32_t expected;
};

// clang-format off
const HeaderRow kHeader[] = {
  {"version byte: dBASE III table without memo", 0, 1, 0x03},
  {"last update: year - 1900", 1, 1, 125},
  {"last update: month", 2, 1, 1},
  {"last update: day", 3, 1, 31},
  {"record count", 4, 4, 300},
  {"header length: 32 + 32 x 8 fields + 2", 8, 2, 290},
  {"record length: deletion byte + 300 + 8 + 8 + 5 x 1", 10, 2, 322},
  {"reserved bytes 12-15", 12, 4, 0},
  {"reserved bytes 16-19", 16, 4, 0},
  {"reserved bytes 20-23", 20, 4, 0},
  {"reserved bytes 24-27", 24, 4, 0},
  {"reserved bytes 28-31", 28, 4, 0},
};
// clang-format on

class SharedFileContract : public ::testing::Test {
 protected:
  SharedFileContract()
      : logged_(platform::real_file_system()),
        env_(logged_, clock_, [this](const platform::RuntimeError& e) {
          errors_.push_back(e.message());
          return platform::ErrorAction::Default;
        }) {}

  // The lock calls of `op` on the file whose name ends in `file`.
  std::vector<Call> calls_of(const std::function<void()>& op, const std::string& file) {
    logged_.calls.clear();
    op();
    std::vector<Call> out;
    for (const Call& c : logged_.calls) {
      if (ends_with_lower(c.file, file)) out.push_back(c);
    }
    return out;
  }

  // A table "t" of ten records and an index file "t.ntx" (any file serves for the index locks).
  void make_table() {
    std::filesystem::remove("t.dbf");
    ASSERT_TRUE(tables::create_table(env_, "t", {{"NAME", 'C', 10, 0}}));
    auto t = tables::open_table(env_, "t", "", true);
    ASSERT_TRUE(t);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(t->append_blank());
    t.reset();
    std::ofstream("t.ntx", std::ios::binary) << std::string(1024, '\0');
  }

  // Runs `row`'s operation, checks its lock call against the row and, while the lock is still
  // held, what another process sees at its first and last byte and just outside it.
  void check(const LockRow& row) {
    SCOPED_TRACE(row.what);
    if (row.op == Op::kPostSale) return check_counter(row);
    make_table();
    tables::DbfOptions options;
    options.positions = row.positions;
    auto t = tables::open_dbf(env_, "t", "", false, options);
    ASSERT_TRUE(t);
    auto index_file = logged_.open("t.ntx", platform::OpenMode::ReadWrite, platform::Share::Shared);
    ASSERT_TRUE(index_file);
    tables::IndexLock index_lock(*index_file, row.positions);
    const bool index = row.op == Op::kIndexRead || row.op == Op::kIndexUpdate;
    const std::vector<Call> calls = calls_of(
        [&] {
          switch (row.op) {
            case Op::kLockRecord5:
              EXPECT_TRUE(t->go_to(5) && t->lock_record());
              break;
            case Op::kLockTable:
              EXPECT_TRUE(t->lock_table());
              break;
            case Op::kAppend:
              EXPECT_TRUE(t->append_blank());
              break;
            case Op::kIndexRead:
              EXPECT_TRUE(index_lock.lock_read());
              break;
            case Op::kIndexUpdate:
              EXPECT_TRUE(index_lock.lock_update());
              break;
            case Op::kPostSale:
              break;
          }
        },
        index ? "t.ntx" : "t.dbf");
    const Call* call = check_call(row, calls);
    if (!call || !row.stays) return;
    LockProbe probe(index ? "t.ntx" : "t.dbf");
    const uint64_t last = call->offset + call->length - 1;
    EXPECT_EQ(name(seen(probe, call->offset)), name(seen_as(row.kind))) << "first byte";
    EXPECT_EQ(name(seen(probe, last)), name(seen_as(row.kind))) << "last byte";
    // Outside the range only the share-mode byte of our shared open is locked.
    for (uint64_t outside : {call->offset - 1, last + 1}) {
      EXPECT_EQ(name(seen(probe, outside)),
                name(outside == kShareModeByte ? Seen::Shared : Seen::None))
          << "byte " << outside;
    }
  }

  // Posts one sale in a wholesale database opened over the logged file system.
  void check_counter(const LockRow& row) {
    PostingWorld w(true, &logged_);
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
    w.open();
    std::vector<Call> calls =
        calls_of([&] { EXPECT_TRUE(w.post({sale("111", "100", "1000")})); }, "slow.dbf");
    EXPECT_EQ(w.counter(), 124);  // the counter was taken and advanced
    std::erase_if(calls, [](const Call& c) { return c.kind != kEx; });
    check_call(row, calls);
  }

  const Call* check_call(const LockRow& row, const std::vector<Call>& calls) {
    if (static_cast<size_t>(row.nth) >= calls.size()) {
      ADD_FAILURE() << "only " << calls.size() << " lock calls";
      return nullptr;
    }
    const Call& c = calls[row.nth];
    EXPECT_GE(c.offset, row.first);
    EXPECT_LE(c.offset, row.first_max);
    EXPECT_EQ(c.length, row.length);
    EXPECT_EQ(c.kind == kEx, row.kind == kEx) << "lock kind";
    EXPECT_EQ(c.wait == kWaits, row.wait == kWaits) << "waits until granted";
    return &c;
  }

  TempDir dir_;
  FakeClock clock_;
  LockLogFileSystem logged_;
  std::vector<std::string> errors_;
  tables::TableEnv env_;
};

TEST_F(SharedFileContract, LockPositionsShareModeByteAndHeaderBytes) {
  for (const LockRow& row : kLocks) check(row);

  for (const ShareRow& row : kShares) {
    SCOPED_TRACE(row.what);
    auto t = tables::open_table(env_, "t", "", row.exclusive_open);
    ASSERT_TRUE(t);
    LockProbe probe("t.dbf");
    EXPECT_EQ(name(seen(probe, row.byte)), name(row.expected));
  }

  std::vector<tables::FieldDef> fields = {
      {"NAME", 'C', 300, 0}, {"QTY", 'N', 8, 2}, {"DAY", 'D', 8, 0}};
  for (const char* one : {"A", "B", "C", "D", "E"}) fields.push_back({one, 'C', 1, 0});
  ASSERT_TRUE(tables::create_table(env_, "h", fields));
  clock_.set_date(2025, 1, 31);
  {
    auto h = tables::open_table(env_, "h", "", false);
    ASSERT_TRUE(h);
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(h->append_blank());
  }
  const std::string bytes = file_bytes("h.dbf");
  ASSERT_GE(bytes.size(), 32u);
  for (const HeaderRow& row : kHeader) {
    uint32_t value = 0;
    for (size_t i = 0; i < row.size; ++i) {
      value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[row.offset + i])) << (8 * i);
    }
    EXPECT_EQ(value, row.expected) << row.what;
  }
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace rd::test
