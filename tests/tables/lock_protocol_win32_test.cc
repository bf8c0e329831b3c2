// Share modes of a table against another Windows process (the lock probe program): a table held
// shared elsewhere opens shared but not exclusive, one held exclusive elsewhere does not open at
// all, and while we hold it exclusive no other process opens it; a record lock of another process
// is refused at once, and granted once that process gives it back.
#include <gtest/gtest.h>

#include "tables/lock_protocol_fixture.h"

namespace rd::test {
namespace {

TEST_F(LockProtocol, ShareModesAgainstAnotherProcess) {
  for (bool probe_exclusive : {false, true}) {
    SCOPED_TRACE(probe_exclusive ? "probe holds it exclusive" : "probe holds it shared");
    LockProbe probe("t.dbf", probe_exclusive);
    ASSERT_TRUE(probe.opened());
    env_.set_neterr(false);
    EXPECT_EQ(tables::open_table(env_, "t", "", true), nullptr);
    EXPECT_TRUE(env_.neterr());
    env_.set_neterr(false);
    EXPECT_EQ(tables::open_table(env_, "t", "", false) != nullptr, !probe_exclusive);
    EXPECT_EQ(env_.neterr(), probe_exclusive);
  }
  EXPECT_TRUE(errors_.empty()) << error_texts();
  // The probe is gone: exclusive use is ours now, and then no other process opens the table.
  auto mine = tables::open_table(env_, "t", "", true);
  ASSERT_TRUE(mine);
  EXPECT_FALSE(LockProbe("t.dbf", false).opened());
  EXPECT_FALSE(LockProbe("t.dbf", true).opened());
  mine.reset();
  EXPECT_TRUE(LockProbe("t.dbf", true).opened());
}

TEST_F(LockProtocol, RecordLockOfAnotherProcessIsRefusedAtOnce) {
  auto t = open(tables::LockPositions::Normal);
  ASSERT_TRUE(t);
  LockProbe probe("t.dbf");
  ASSERT_TRUE(probe.opened());
  const tables::LockRange record4 = tables::record_lock_range(tables::LockPositions::Normal, 4);
  ASSERT_TRUE(probe.lock(record4.offset, record4.length, LockProbe::kExclusive));
  ASSERT_TRUE(t->go_to(4));
  EXPECT_FALSE(t->lock_record());
  ASSERT_TRUE(t->go_to(3));
  EXPECT_TRUE(t->lock_record());  // the neighbour is free
  ASSERT_TRUE(probe.unlock(record4.offset, record4.length));
  ASSERT_TRUE(t->go_to(4));
  EXPECT_TRUE(t->lock_record());
  EXPECT_TRUE(probe.held(record4.offset, record4.length));
  // And the other way round: our lock refuses the probe until we give it back.
  EXPECT_FALSE(probe.lock(record4.offset, record4.length, LockProbe::kExclusive));
  t->unlock();
  EXPECT_TRUE(probe.lock(record4.offset, record4.length, LockProbe::kExclusive));
}

}  // namespace
}  // namespace rd::test
