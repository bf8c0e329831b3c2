// The keyboard: type-ahead queue before the key source, last key, bound keys and their switch.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "platform/stop_request.h"
#include "support/fakes.h"

namespace rd::platform {
namespace {

TEST(Keyboard, QueueComesFirstAndLastKeyFollows) {
  test::FakeClock clock;
  test::ScriptedKeys keys(clock);
  Keyboard kb(keys, clock);
  keys.push('a');
  kb.put(key::kF4);
  EXPECT_EQ(kb.inkey(0), key::kF4);
  EXPECT_EQ(kb.lastkey(), key::kF4);
  EXPECT_EQ(kb.inkey(0), 'a');
  double before = clock.monotonic();
  EXPECT_EQ(kb.pause(1.5), 0);  // nothing came: the whole pause ran on the fake clock
  EXPECT_EQ(clock.monotonic() - before, 1.5);
  keys.push(key::kEsc, clock.monotonic() + 0.2);
  EXPECT_EQ(kb.pause(1.0), key::kEsc);  // a key ends the pause and is taken
  EXPECT_FALSE(kb.has_key());
}

// A bound key runs its action only where an input routine reads it; the plain reads (the main
// loop's wait, pauses, menus) return it untouched.
TEST(Keyboard, BoundKeyRunsItsActionOnlyInInputReads) {
  test::FakeClock clock;
  test::ScriptedKeys keys(clock);
  Keyboard kb(keys, clock);
  int runs = 0;
  kb.bind(key::kAltK, [&] {
    ++runs;
    kb.put('1');
  });
  kb.put(key::kAltK);
  EXPECT_EQ(kb.input_key(), key::kAltK);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(kb.ran_binding());
  EXPECT_EQ(kb.inkey(0), '1');  // what the action put in the queue
  EXPECT_FALSE(kb.ran_binding());
  for (auto read :
       {+[](Keyboard& k) { return k.inkey(0.1); }, +[](Keyboard& k) { return k.wait_key(); },
        +[](Keyboard& k) { return k.pause(1); }}) {
    kb.put(key::kAltK);
    EXPECT_EQ(read(kb), key::kAltK);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(kb.ran_binding());
  }
  kb.put(key::kAltK);  // the next input read runs it again
  kb.input_key();
  EXPECT_EQ(runs, 2);
}

// A wait without end gives up after the idle limit: the idle action runs and it reads Esc; a key
// before the limit comes as it is, and the limit counts again from the next wait.
TEST(Keyboard, AWaitWithoutEndGivesUpAfterTheIdleLimit) {
  test::FakeClock clock;
  test::ScriptedKeys keys(clock);
  Keyboard kb(keys, clock);
  int idle = 0;
  kb.set_idle_limit(180, [&] { ++idle; });
  const double start = clock.monotonic();
  keys.push('a', start + 179);
  EXPECT_EQ(kb.wait_key(), 'a');
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(kb.input_key(), key::kEsc);
  EXPECT_EQ(clock.monotonic() - start, 179 + 180);
  EXPECT_EQ(idle, 1);
  // An answer a table operation waits for is not cut by the limit.
  EXPECT_EQ(kb.wait_answer(600), 0);
  EXPECT_EQ(idle, 1);
  kb.set_idle_limit(0, nullptr);
  keys.push('b', clock.monotonic() + 5000);
  EXPECT_EQ(kb.wait_key(), 'b');
}

// While a window waits under the idle limit the keep-alive runs at least every slice, also when
// the wait ends at the limit; a wait without a limit, which may last for ever, runs none.
TEST(Keyboard, AWindowsWaitKeepsAliveOnlyUnderTheIdleLimit) {
  struct Case {
    double limit;
    double key_after;  // the key comes this long after the wait began (past the limit: none)
    int at_least, at_most;
  } cases[] = {{180, 60, 60 / 5, 60 / 5 + 1}, {180, 1000, 180 / 5, 180 / 5 + 1}, {0, 1000, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    test::FakeClock clock;
    test::ScriptedKeys keys(clock);
    Keyboard kb(keys, clock);
    kb.set_idle_limit(c.limit, nullptr);
    std::vector<double> alive;
    kb.set_keep_alive([&] { alive.push_back(clock.monotonic()); });
    const double start = clock.monotonic();
    keys.push('a', start + c.key_after);
    kb.wait_key();
    EXPECT_GE(static_cast<int>(alive.size()), c.at_least);
    EXPECT_LE(static_cast<int>(alive.size()), c.at_most);
    for (size_t i = 1; i < alive.size(); ++i) {
      EXPECT_LE(alive[i] - alive[i - 1], Keyboard::kKeepAliveSlice);
    }
  }
}

// A stop request: every window's wait and the main loop's read Esc at once, the pauses inside
// table operations keep their length, and a key still ends them.
TEST(Keyboard, AStopRequestReadsAsEscButLeavesPausesWhole) {
  test::FakeClock clock;
  test::ScriptedKeys keys(clock);
  Keyboard kb(keys, clock);
  request_stop(SIGTERM);
  EXPECT_EQ(kb.wait_key(), key::kEsc);
  EXPECT_EQ(kb.input_key(), key::kEsc);
  EXPECT_EQ(kb.inkey(0.1), key::kEsc);
  const double before = clock.monotonic();
  EXPECT_EQ(kb.pause(1.5), 0);
  EXPECT_GE(clock.monotonic() - before, 1.5);
  keys.push('r', clock.monotonic() + 0.3);
  EXPECT_EQ(kb.wait_answer(10), 'r');
  request_stop(0);
  EXPECT_FALSE(stop_requested());
}

}  // namespace
}  // namespace rd::platform
