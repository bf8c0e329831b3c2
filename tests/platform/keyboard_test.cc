// The keyboard: type-ahead queue before the key source, last key, bound keys and their switch.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rd::platform
