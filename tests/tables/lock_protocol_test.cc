// The lock protocol against another process: a probe holds each lock of the layout while our
// layer tries each operation; and the probe sees exactly the bytes our layer holds.
#include <gtest/gtest.h>

#include "tables/lock_protocol_fixture.h"

namespace rd::test {
namespace {

using tables::LockPositions;
using tables::LockRange;

TEST_F(LockProtocol, EveryHeldLockMeetsEveryOperationAsStated) {
  for (LockPositions p : {LockPositions::Normal, LockPositions::Extended}) {
    const uint64_t base = tables::table_lock_base(p);
    const LockRange index_update = tables::index_update_range(p);
    const LockRange index_read = tables::index_read_range(p, 777);
    struct Held {
      const char* what;
      const char* file;
      LockRange range;
      LockProbe::Kind kind;
    } held[] = {
        {"record 5", "t.dbf", tables::record_lock_range(p, 5), LockProbe::kExclusive},
        {"table", "t.dbf", tables::table_lock_range(p), LockProbe::kExclusive},
        {"append/header", "t.dbf", tables::header_lock_range(p), LockProbe::kExclusive},
        {"index read", "t.ntx", index_read, LockProbe::kShared},
        {"index update", "t.ntx", index_update, LockProbe::kExclusive},
    };
    enum Op { kLockRecord5, kLockRecord6, kLockTable, kAppend, kIndexRead, kIndexUpdate, kOps };
    const char* op_names[kOps] = {"lock record 5", "lock record 6", "lock table",
                                  "append",        "index read",    "index update"};
    using R = Result;
    const R expected[5][kOps] = {
        // rec5       rec6       table      append      idx read   idx update
        {R::Refused, R::Granted, R::Refused, R::Granted, R::Granted, R::Granted},  // record 5
        {R::Refused, R::Refused, R::Refused, R::Refused, R::Granted, R::Granted},  // table
        {R::Granted, R::Granted, R::Granted, R::Waits, R::Granted, R::Granted},    // header
        {R::Granted, R::Granted, R::Granted, R::Granted, R::Granted, R::Waits},    // idx read
        {R::Granted, R::Granted, R::Granted, R::Granted, R::Waits, R::Waits},      // idx update
    };
    for (int h = 0; h < 5; ++h) {
      for (int op = 0; op < kOps; ++op) {
        {
          SCOPED_TRACE(std::string(p == LockPositions::Normal ? "normal" : "extended") +
                       ", probe holds " + held[h].what + ", we try " + op_names[op]);
          auto t = open(p);
          ASSERT_TRUE(t);
          auto index_file =
              env_.fs().open("t.ntx", platform::OpenMode::ReadWrite, platform::Share::Shared);
          tables::IndexLock index_lock(*index_file, p);
          LockProbe probe(held[h].file);
          ASSERT_TRUE(probe.lock(held[h].range.offset, held[h].range.length, held[h].kind));
          env_.set_neterr(false);
          std::function<bool()> run;
          switch (op) {
            case kLockRecord5:
              run = [&] { return t->go_to(5) && t->lock_record(); };
              break;
            case kLockRecord6:
              run = [&] { return t->go_to(6) && t->lock_record(); };
              break;
            case kLockTable:
              run = [&] { return t->lock_table(); };
              break;
            case kAppend:
              run = [&] { return t->append_blank(); };
              break;
            case kIndexRead:
              run = [&] { return index_lock.lock_read(); };
              break;
            case kIndexUpdate:
              run = [&] { return index_lock.lock_update(); };
              break;
          }
          Result got =
              attempt(run, [&] { probe.unlock(held[h].range.offset, held[h].range.length); });
          EXPECT_EQ(name(got), name(expected[h][op]));
          if (op == kAppend && expected[h][op] == Result::Refused) {
            // Only the network-error flag; the append lock is free again at once.
            EXPECT_TRUE(env_.neterr());
            EXPECT_TRUE(errors_.empty()) << error_texts();
            EXPECT_FALSE(probe.held(base, 1));
          }
          if (op == kAppend && got != Result::Refused && std::string(held[h].file) == "t.dbf") {
            EXPECT_EQ(t->recno(), 11u);
            EXPECT_TRUE(probe.held(tables::record_lock_range(p, 11).offset, 1));
            EXPECT_FALSE(probe.held(base, 1));  // header lock released after the append
          }
        }
        SetUp();  // fresh ten records for the next cell, once every handle of this one is closed
      }
    }
  }
}

TEST_F(LockProtocol, ProbeSeesExactlyTheBytesHeldAndNoneAfterRelease) {
  for (LockPositions p : {LockPositions::Normal, LockPositions::Extended}) {
    SCOPED_TRACE(p == LockPositions::Normal ? "normal" : "extended");
    const uint64_t base = tables::table_lock_base(p);
    auto t = open(p);
    LockProbe probe("t.dbf");
    t->go_to(5);
    ASSERT_TRUE(t->lock_record());
    EXPECT_TRUE(probe.held(base + 5, 1));
    EXPECT_FALSE(probe.held(base + 4, 1));
    EXPECT_FALSE(probe.held(base + 6, 1));
    EXPECT_FALSE(probe.held(base, 1));
    t->go_to(7);
    ASSERT_TRUE(t->lock_record());  // releases record 5 first
    EXPECT_FALSE(probe.held(base + 5, 1));
    EXPECT_TRUE(probe.held(base + 7, 1));
    ASSERT_TRUE(t->lock_table());  // releases the record locks first
    const LockRange table = tables::table_lock_range(p);
    EXPECT_TRUE(probe.held(table.offset, 1));
    EXPECT_TRUE(probe.held(table.offset + table.length - 1, 1));
    EXPECT_FALSE(probe.held(base, 1));
    // Past the table range: free, up to the share-mode byte at 2^32 (held shared by our open).
    if (table.offset + table.length < kShareByte) {
      EXPECT_FALSE(probe.held(table.offset + table.length, 1));
    }
    // The share mode is also a shared lock on its own byte, on every system.
    EXPECT_TRUE(probe.held(kShareByte, 1, LockProbe::kExclusive));
    EXPECT_FALSE(probe.held(kShareByte, 1, LockProbe::kShared));
    t->unlock();
    EXPECT_FALSE(probe.held(base, table.length + 1));

    // Index locks: a read lock is shared (another reader may join), an update lock exclusive.
    auto index_file =
        env_.fs().open("t.ntx", platform::OpenMode::ReadWrite, platform::Share::Shared);
    tables::IndexLock lock(*index_file, p);
    LockProbe index_probe("t.ntx");
    const LockRange update = tables::index_update_range(p);
    ASSERT_TRUE(lock.lock_read());
    EXPECT_TRUE(index_probe.held(lock.range().offset, 1, LockProbe::kExclusive));
    EXPECT_FALSE(index_probe.held(lock.range().offset, 1, LockProbe::kShared));
    EXPECT_TRUE(lock.range().offset >= update.offset &&
                lock.range().offset < update.offset + update.length);
    ASSERT_TRUE(lock.lock_update());
    EXPECT_TRUE(index_probe.held(update.offset, 1, LockProbe::kShared));
    EXPECT_TRUE(index_probe.held(update.offset + update.length - 1, 1, LockProbe::kShared));
    if (update.offset + update.length < kShareByte) {
      EXPECT_FALSE(index_probe.held(update.offset + update.length, 1));
    }
    EXPECT_FALSE(index_probe.held(update.offset - 1, 1));
    lock.release();
    EXPECT_FALSE(index_probe.held(update.offset, update.length));
  }
}

TEST_F(LockProtocol, OtherHandlesOfTheFileNeitherShareNorDropLocks) {
  auto a = open(LockPositions::Normal);
  auto b = open(LockPositions::Normal);
  LockProbe probe("t.dbf");
  a->go_to(3);
  ASSERT_TRUE(a->lock_record());
  b->go_to(3);
  EXPECT_FALSE(b->lock_record());  // two work areas of one process: like two stations
  b.reset();                       // closing the other handle ...
  tables::open_table(env_, "t", "", false).reset();
  ASSERT_TRUE(probe.reopen());                               // ... or one in another process
  EXPECT_TRUE(probe.held(tables::kNormalTableBase + 3, 1));  // ... drops no lock
  EXPECT_FALSE(probe.lock(tables::kNormalTableBase + 3, 1, LockProbe::kExclusive));
}

TEST_F(LockProtocol, SharedReaderCountsOnlyWholeNewRecords) {
  auto reader = tables::open_table(env_, "t", "", false);
  EXPECT_EQ(reader->record_count(), 10u);
  std::string b = file_bytes("t.dbf");
  b.pop_back();  // the end byte
  write_bytes("t.dbf", b + std::string(27, ' '));
  EXPECT_EQ(reader->record_count(), 10u);
  write_bytes("t.dbf", b + std::string(28, ' '));
  EXPECT_EQ(reader->record_count(), 11u);
  reader->go_bottom();
  EXPECT_EQ(reader->recno(), 11u);
}

}  // namespace
}  // namespace rd::test
