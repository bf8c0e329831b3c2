// The message window: centring, frame and colours, the one-second form that a key ends (the key is
// consumed), the lasting form, and MONITOR.
#include "core/message_window.h"

#include <gtest/gtest.h>

#include "wholesale/context_fixture.h"

namespace rd {
namespace {

// Drives the message window against the fixture's fake screen, keyboard and clock, so waits cost
// no real time and cells, colours and cursor can be compared exactly. Calls that pass only the
// screen draw and return; those that also pass the keyboard wait, then restore what was there.
class MessageWindowTest : public ::testing::Test, public test::ContextFixture {};

TEST_F(MessageWindowTest, TextColumnByLength) {
  struct Case {
    // The expected column is 51 minus half the length, rounded down: 41 gives 51 - 20 = 31,
    // filling the inside (31 to 71) exactly. A text of 43 starts at 30, on the frame, and 45 at
    // 29, outside it.
    int length, column;
  } cases[] = {{41, 31}, {40, 31}, {39, 32}, {1, 51}, {0, 51}, {43, 30}, {45, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(okno_text_column(c.length), c.column);
    _OKNO_(ctx.screen, std::string(c.length, 'x'), "..");
    const std::string row = screen.text(17);
    // An empty text leaves no 'x' to find, so only its computed column is checked.
    if (c.length > 0) {
      EXPECT_EQ(row.find('x'), static_cast<size_t>(c.column));
      EXPECT_EQ(screen.at(17, c.column).attr, platform::parse_colour("W+/N"));
    }
  }
}

TEST_F(MessageWindowTest, LastingFormDrawsAndReturnsAtOnce) {
  screen.put(16, 40, "under", platform::kDefaultAttr);
  _OKNO_(ctx.screen, "Pierwszy komunikat", "...");
  _OKNO_(ctx.screen, "Drugi", "");
  EXPECT_EQ(keys.waits(), 0);
  EXPECT_EQ(screen.text(17).find("Pierwszy"), std::string::npos);
  EXPECT_NE(screen.text(17).find("Drugi"), std::string::npos);
  EXPECT_EQ(screen.text(16, 31, 71), std::string(41, ' '));  // inside cleared
  EXPECT_EQ(screen.at(15, 30).ch, 0xC9);
  EXPECT_EQ(screen.at(15, 72).ch, 0xBB);
  EXPECT_EQ(screen.at(19, 72).ch, 0xBC);
  EXPECT_EQ(screen.at(19, 30).ch, 0xC8);
  EXPECT_EQ(screen.at(15, 50).ch, 0xCD);
  EXPECT_EQ(screen.at(17, 30).ch, 0xBA);
  EXPECT_EQ(screen.at(15, 30).attr, platform::parse_colour("0/7"));
}

TEST_F(MessageWindowTest, OneSecondFormWaitsAndPutsTheScreenBack) {
  screen.put(20, 30, "row twenty", platform::kDefaultAttr);
  screen.put(17, 40, "under", platform::parse_colour("G/N"));
  screen.set_cursor(5, 7);
  screen.colours.set("N/W");
  const auto before = screen.save(0, 0, 24, 79);
  std::string shown;
  // The window is gone once the call returns, so its text has to be captured during the wait.
  keys.on_wait = [&](double) { shown = screen.text(17); };
  const double start = now();
  EXPECT_TRUE(_OKNO_(ctx.screen, ctx.keyboard, "Brak bledow"));
  EXPECT_DOUBLE_EQ(now() - start, 1.0);
  EXPECT_NE(shown.find("Brak bledow"), std::string::npos);
  EXPECT_EQ(screen.save(0, 0, 24, 79).cells, before.cells);
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_col(), 7);
  EXPECT_EQ(screen.colours.standard, platform::parse_colour("N/W"));
}

TEST_F(MessageWindowTest, AKeyEndsTheWaitAndIsConsumed) {
  keys.push(27, now() + 0.3);
  // Due after the one-second limit, this key cannot end the window; it only serves the later read.
  keys.push('a', now() + 5);
  const double start = now();
  _OKNO_(ctx.screen, ctx.keyboard, "Kasuje plik 5471ERRO.TXT");
  EXPECT_NEAR(now() - start, 0.3, 1e-9);
  EXPECT_EQ(keyboard.lastkey(), 27);
  // The Esc is gone: the next key read is the one typed later.
  EXPECT_EQ(keyboard.inkey(10), 'a');
}

TEST_F(MessageWindowTest, MonitorPairs) {
  MONITOR(ctx.screen, true);
  EXPECT_EQ(screen.colours.standard, platform::parse_colour("N/W"));
  MONITOR(ctx.screen);
  EXPECT_EQ(screen.colours.standard, platform::parse_colour("W"));
  EXPECT_EQ(screen.colours.enhanced, platform::parse_colour("W+"));
  // The same call now yields U instead of W, so the console kind is consulted on each call.
  screen.colour_console = false;
  MONITOR(ctx.screen);
  EXPECT_EQ(screen.colours.standard, platform::parse_colour("U"));
  MONITOR(ctx.screen, false);
  EXPECT_EQ(screen.colours.standard, platform::parse_colour("U+"));
}

}  // namespace
}  // namespace rd
