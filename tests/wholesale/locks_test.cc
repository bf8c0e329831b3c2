// NET_USE, REC_LOCK and ADD_REC against a table or record held by a second process: attempts
// counted at the file system, give-up points read on the fake clock.
#include "wholesale/locks.h"

#include <gtest/gtest.h>

#include "tables/lock_layout.h"
#include "wholesale/context_fixture.h"
#include "wholesale/create_table.h"

namespace rd {
namespace {

using test::Holder;

// Each test starts from a closed table "t" with three empty records and counters at zero, and runs
// on the fake clock, so attempt counts and waiting times are exact.
class LocksTest : public ::testing::Test, public test::ContextFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TWORZ(ctx, "t,NAME,C,10,0", true, 20));
    ctx.areas.select(3);
    ASSERT_TRUE(NET_USE(ctx, "t", "t", true, 1));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ctx.areas.current()->append_blank());
    ctx.areas.close();
    // Creating and filling the table has already opened and locked it; without the reset those
    // calls would be counted as attempts of the test.
    fs.opens.clear();
    fs.locks.clear();
  }
  int table_opens() { return fs.opens["t.dbf"]; }
  // Counts lock attempts by the byte offset that stands for the record, the same byte the tests
  // give to Holder::lock_byte.
  int lock_calls(uint32_t record) {
    return fs.locks[tables::record_lock_range(tables::LockPositions::Normal, record).offset];
  }
  // Frees the holder once the fake clock has passed `after` seconds from now.
  void release_after(Holder& holder, double after) {
    const double at = now() + after;
    keys.on_wait = [this, &holder, at](double seconds) {
      // The callback runs before the clock moves, so the release falls at the start of the pause
      // that reaches the moment. With 7.5 s and one-second pauses, the pause from 7 to 8 releases
      // and the attempt at 8 succeeds. The holder is captured by reference and must outlive the
      // callback.
      if (now() + seconds >= at) holder.release();
    };
  }
};

TEST_F(LocksTest, NetUseAttemptsOncePerSecondAndGivesUpWhenTheWaitIsSpent) {
  struct Case {
    double wait;
    int attempts;
    // Pauses are whole seconds: a wait of 0.5 still costs one attempt and 1.0 s. A negative wait
    // gives up before the first attempt.
    double gives_up_after;
  } cases[] = {{1, 1, 1.0}, {3, 3, 3.0}, {20, 20, 20.0}, {-1, 0, 0.0}, {0.5, 1, 1.0}};
  auto holder = Holder::exclusive_table("t");
  ASSERT_TRUE(holder->ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    fs.opens.clear();
    const double start = now();
    EXPECT_FALSE(NET_USE(ctx, "t", "t", false, c.wait));
    EXPECT_EQ(table_opens(), c.attempts);
    EXPECT_DOUBLE_EQ(now() - start, c.gives_up_after);
    EXPECT_EQ(ctx.areas.current(), nullptr);
    // With a wait of -1 no open is tried, so the network-error flag is not checked there.
    EXPECT_TRUE(env.neterr() || c.attempts == 0);
  }
}

TEST_F(LocksTest, NetUseWithoutEndOpensOnceTheTableIsFree) {
  auto holder = Holder::exclusive_table("t");
  ASSERT_TRUE(holder->ready());
  release_after(*holder, 7.5);
  const double start = now();
  ASSERT_TRUE(NET_USE(ctx, "t", "t", true, 0));
  EXPECT_EQ(table_opens(), 9);  // at 0 .. 8 s
  EXPECT_DOUBLE_EQ(now() - start, 8.0);
  ASSERT_NE(ctx.areas.current(), nullptr);
  EXPECT_EQ(ctx.areas.current()->alias(), "T");
}

TEST_F(LocksTest, NetUseFailureOtherThanSharingIsNotRetried) {
  const double start = now();
  EXPECT_FALSE(NET_USE(ctx, "missing", "m", false, 20));
  EXPECT_EQ(errors.size(), 1u);  // through the error handler, once
  EXPECT_DOUBLE_EQ(now() - start, 0.0);
}

TEST_F(LocksTest, AKeyEndsThePauseAndIsConsumed) {
  auto holder = Holder::exclusive_table("t");
  ASSERT_TRUE(holder->ready());
  // The key cuts the first pause at 0.25 s, and the second attempt follows at once with a full
  // pause: 0.25 + 1 = 1.25. A shortened pause thus still uses up one of the two attempts.
  keys.push('x', now() + 0.25);
  const double start = now();
  EXPECT_FALSE(NET_USE(ctx, "t", "t", false, 2));
  EXPECT_EQ(table_opens(), 2);
  EXPECT_DOUBLE_EQ(now() - start, 1.25);  // first pause cut short by the key
  EXPECT_EQ(keyboard.lastkey(), 'x');
  EXPECT_FALSE(keyboard.has_key());
}

TEST_F(LocksTest, OpeningMessageOnlyForExclusiveOpensOfOrdinaryNames) {
  ctx.fs.make_directory("rob");
  ASSERT_TRUE(TWORZ(ctx, "rob\\t,NAME,C,10,0", true, 20));
  ASSERT_TRUE(TWORZ(ctx, "strukt07,NAME,C,10,0", true, 20));
  // Every open is refused, so each makes one attempt and one pause.
  auto holder = Holder::exclusive_table("t");
  auto rob = Holder::exclusive_table("rob\\t");
  auto strukt = Holder::exclusive_table("strukt07");
  ASSERT_TRUE(holder->ready() && rob->ready() && strukt->ready());
  std::vector<std::string> rows;
  // The message stands only while NET_USE pauses, so the screen area is read from inside the wait.
  keys.on_wait = [&](double) { rows.push_back(screen.text(17, 31, 71)); };
  const std::string blank = screen.text(17, 31, 71);
  struct Case {
    const char* file;
    bool ex;
    bool shows;
  } cases[] = {{"t", true, true},       {"t", false, false},       {"rob\\t", true, false},
               {"ROB\\T", true, false}, {"strukt07", true, false}, {"Strukt07", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    rows.clear();
    NET_USE(ctx, c.file, "t", c.ex, 1);
    ASSERT_EQ(rows.size(), 1u);
    const std::string expected = std::string(c.file) + ".dbf";
    EXPECT_EQ(rows[0].find("Otwieram plik " + expected) != std::string::npos, c.shows) << rows[0];
    EXPECT_EQ(screen.text(17, 31, 71), blank);  // the area is put back
  }
}

// REC_LOCK tries once, then retries every half second from time 0 again, which gives two attempts
// at 0. A wait of 15 makes 1 + 15 / 0.5 = 31 attempts, and the last pause is still waited out
// before it gives up.
TEST_F(LocksTest, RecLockSchedule) {
  struct Case {
    double wait;
    // With 0.7 the byte is freed in the pause from 0.5 to 1.0, after which no attempt follows.
    double freed_after;  // < 0: never
    bool locked;
    int attempts;
    double returns_after;
  } cases[] = {
      {1, -1, false, 3, 1.0},                             // at 0, 0 and 0.5 s
      {1, 0.7, false, 3, 1.0},                            // freed too late for the last attempt
      {15, -1, false, 31, 15.0}, {0, 3.2, true, 9, 3.5},  // without end: 0, 0, 0.5 .. 3.5
      {-1, -1, false, 1, 0.0},                            // no retry
  };
  ctx.areas.select(3);
  ASSERT_TRUE(NET_USE(ctx, "t", "t", false, 1));
  ctx.areas.current()->go_to(2);
  const uint64_t offset = tables::record_lock_range(tables::LockPositions::Normal, 2).offset;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wait);
    auto holder = Holder::lock_byte("t", offset);
    ASSERT_TRUE(holder->ready());
    if (c.freed_after >= 0) release_after(*holder, c.freed_after);
    fs.locks.clear();
    const double start = now();
    EXPECT_EQ(REC_LOCK(ctx, c.wait), c.locked);
    EXPECT_EQ(lock_calls(2), c.attempts);
    EXPECT_DOUBLE_EQ(now() - start, c.returns_after);
    // The callback refers to this round's holder, which is destroyed at the end of the loop body.
    keys.on_wait = nullptr;
    // The round that succeeds leaves record 2 locked, and the next holder could not take the byte.
    ctx.areas.current()->unlock();
  }
}

// ADD_REC keeps the same schedule as REC_LOCK, here on record 4, because the table has three.
TEST_F(LocksTest, AddRecSchedule) {
  ctx.areas.select(3);
  ASSERT_TRUE(NET_USE(ctx, "t", "t", false, 1));
  // Another station appending holds the lock of the record after the last one.
  const uint64_t offset = tables::record_lock_range(tables::LockPositions::Normal, 4).offset;
  {
    auto holder = Holder::lock_byte("t", offset);
    ASSERT_TRUE(holder->ready());
    const double start = now();
    EXPECT_FALSE(ADD_REC(ctx, 15));
    EXPECT_EQ(lock_calls(4), 31);
    EXPECT_DOUBLE_EQ(now() - start, 15.0);
    // A refused append must leave the table at its old length.
    EXPECT_EQ(ctx.areas.current()->record_count(), 3u);
  }
  {
    auto holder = Holder::lock_byte("t", offset);
    ASSERT_TRUE(holder->ready());
    // The pause from 1.5 to 2.0 ends exactly at the release moment, which counts as reached, so
    // the attempt at 2 gets the lock.
    release_after(*holder, 2.0);
    fs.locks.clear();
    EXPECT_TRUE(ADD_REC(ctx, 15));
    EXPECT_EQ(lock_calls(4), 6);  // 0, 0, 0.5, 1, 1.5, 2
    EXPECT_EQ(ctx.areas.current()->recno(), 4u);
    EXPECT_TRUE(ctx.areas.current()->is_locked(4));
  }
}

TEST_F(LocksTest, HelpersWithoutATableReturnFalse) {
  ctx.areas.select(7);
  EXPECT_FALSE(REC_LOCK(ctx, 1));
  EXPECT_FALSE(ADD_REC(ctx, 1));
}

}  // namespace
}  // namespace rd
