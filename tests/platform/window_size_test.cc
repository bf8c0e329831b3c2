// The console's answer to a resize: a message while the window is below 80 x 25, the whole
// screen drawn again once it is large enough, also when the size is back to the one drawn for.
#include "platform/console/window_size.h"

#include <gtest/gtest.h>

namespace rd::platform {
namespace {

using Action = WindowSize::Action;

TEST(WindowSize, SaysTooSmallThenRedrawsOnceLargeEnough) {
  struct Step {
    int rows, cols;
    Action action;
    bool too_small;
  };
  const Step steps[] = {
      // A shrink and a grow both come before the next look: the size is the one drawn for,
      // yet the terminal may have cut rows 23-24 and wrapped the log meanwhile.
      {25, 80, Action::kRedraw, false},
      {15, 60, Action::kSayTooSmall, true},  // the pane made small
      {24, 80, Action::kSayTooSmall, true},  // one row short is still too small
      {25, 79, Action::kSayTooSmall, true},  // one column short too
      {25, 80, Action::kRedraw, false},      // back: the whole screen again
      {40, 120, Action::kRedraw, false},     // larger: drawn anew (the terminal may have moved it)
  };
  WindowSize size;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
    EXPECT_EQ(size.changed(s.rows, s.cols), s.action);
    EXPECT_EQ(size.too_small(), s.too_small);
  }
}

TEST(WindowSize, MessageNamesTheSizeAndFitsTheWindow) {
  const std::vector<std::string> lines = too_small_lines(15, 60);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("60 x 15"), std::string::npos) << lines[0];
  bool needs = false;
  for (const std::string& l : lines) needs = needs || l.find("80 x 25") != std::string::npos;
  EXPECT_TRUE(needs);
  // A tiny window: no more rows than it has, no line wider than it (never half a letter).
  const std::vector<std::string> tiny = too_small_lines(2, 10);
  ASSERT_EQ(tiny.size(), 2u);
  EXPECT_EQ(tiny[0], "Okno jest ");
  for (const std::string& l : tiny) EXPECT_LE(l.size(), 10u);
  EXPECT_EQ(too_small_lines(1, 16)[0], "Okno jest za mał");  // 16 characters, the "ł" whole
}

}  // namespace
}  // namespace rd::platform
