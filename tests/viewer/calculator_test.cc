// The calculator on the memory screen: the tape, the operand display, the result rules, the
// memory between openings and the hand-back to a numeric field.
#include "viewer/calculator.h"

#include <gtest/gtest.h>

#include "viewer/printing.h"
#include "viewer/text_viewer.h"
#include "viewer_world.h"

namespace rd {
namespace {

namespace key = platform::key;

constexpr int kLx = 60;  // the calculator's first column at start

// The calculator's 19 columns of a row of the screen as it was before the last key (Esc).
std::string cells(const test::ViewerWorld& w, int row) {
  return w.snapshots.back()[row].substr(kLx, kKalkWidth);
}

std::string right(const std::string& s) { return std::string(kKalkWidth - s.size(), ' ') + s; }

// Runs the calculator on `keys` typed one after another, then Esc.
void run(test::ViewerWorld& w, const std::string& keys) {
  for (unsigned char c : keys) w.press({c == '\n' ? key::kEnter : c});
  w.press({key::kEsc});
  KALKULATOR(w.ctx, w.viewer.calculator);
}

TEST(Calculator, AddsWithATape) {
  test::ViewerWorld w;
  run(w, "12+30=");
  EXPECT_EQ(cells(w, 23), right("42"));
  EXPECT_EQ(cells(w, 22), std::string(kKalkWidth, '-'));
  EXPECT_EQ(cells(w, 21), right("30"));
  EXPECT_EQ(cells(w, 20), right("+"));
  EXPECT_EQ(cells(w, 19), right("12"));
  EXPECT_EQ(w.snapshots.back()[24].substr(kLx, kKalkWidth), "+ - * /  KALKULATOR");
}

TEST(Calculator, ResultsAndDisplay) {
  struct Case {
    const char* keys;
    const char* row23;
  };
  const Case cases[] = {
      {"7/0=", "0"},       // a second operand of 0 is not used
      {"7/4=", "1.75"},    // result without trailing zeros
      {"7/4=5", "1.75"},   // digits are ignored after "="
      {"7/4=*2=", "3.5"},  // an operator after "=" goes on from the result
      {"7/4=C5", "5"},     // C clears
      {"1234567", "1 234 567"},
      {"1234.56789", "1 234.567 89"},
      {"12.", "12."},
      {"1,5", "1.5"},  // a comma is a point
      {"99999999*100000000=", "*** *** *** *** ***"},
      {"1234567890123456", "123 456 789 012 345"},  // a 16th digit does not fit
      {"123\b\b", "1"},
      {"5\b", "0"},
      {"-5*2=", "-10"},  // the minus mark before the first operand
      {"2-5=", "-3"},
      {"1+2+3=", "6"},
      {"10/3=", "3.333 333"},  // the fraction is grouped too
  };
  for (const Case& c : cases) {
    test::ViewerWorld w;
    run(w, c.keys);
    EXPECT_EQ(cells(w, 23), right(c.row23)) << c.keys;
  }
}

TEST(Calculator, ResultText) {
  EXPECT_EQ(_STRYJ(42), right("42"));
  EXPECT_EQ(_STRYJ(0.1 + 0.2), right("0.3"));
  EXPECT_EQ(_STRYJ(-2.5), right("-2.5"));
  EXPECT_EQ(_STRYJ(999999999999999.0), right("999999999999999"));
  EXPECT_EQ(_STRYJ(1e16), std::string(kKalkWidth, '*'));
  EXPECT_EQ(_STRYJ(-1e14), std::string(kKalkWidth, '*'));
  EXPECT_EQ(_TR(std::string(kKalkWidth, '*')), "*** *** *** *** ***");
}

TEST(Calculator, MemoryIsKeptBetweenOpenings) {
  test::ViewerWorld w;
  run(w, "42M");
  EXPECT_EQ(w.viewer.calculator.M_KALK, right("42"));
  test::ViewerWorld& again = w;
  again.snapshots.clear();
  run(again, "N");  // types Enter and the memory into the keyboard
  EXPECT_EQ(cells(again, 23), right("42"));
  EXPECT_EQ(again.viewer.calculator.M_KALK, "");
}

TEST(Calculator, HandsTheResultBackToANumericField) {
  test::ViewerWorld w;
  double field = 12.5;
  const platform::NumericField link{[&] { return field; }, [&](double v) { field = v; }};
  w.keyboard.set_numeric_field(&link);
  run(w, "");
  EXPECT_EQ(cells(w, 23), right("12.50"));
  EXPECT_EQ(field, 12.5);
  run(w, "+1=");
  EXPECT_EQ(field, 13.5);
}

// The margin prompt's numeric field, with the calculator bound: Alt+K in the field opens it from
// the field's 0, 7 + 5 = and Esc hand 12 back, and the field shows and yields 12.
TEST(Calculator, AltKInTheMarginPromptHandsTheResultToTheField) {
  test::ViewerWorld w;
  bind_calculator_key(w.ctx, w.viewer.calculator);
  w.keyboard.set_lastkey(key::kF5);
  w.press({key::kAltK, '7', '+', '5', '=', key::kEsc, key::kEnter});
  const std::string margin = MARGINES(w.screen, w.keyboard);
  EXPECT_EQ(margin, std::string(12, ' '));
  // At the wait for Enter the calculator is gone and the field shows 12.
  EXPECT_NE(w.snapshots.back()[17].find("Lewy margines: 12"), std::string::npos)
      << w.snapshots.back()[17];
  EXPECT_EQ(w.snapshots.back()[23].substr(kLx, kKalkWidth).find("12"), std::string::npos);
}

TEST(Calculator, MovesAndPutsTheScreenBack) {
  test::ViewerWorld w;
  w.screen.put(23, 0, std::string(80, 'x'), platform::kDefaultAttr);
  run(w, "5+");
  w.snapshots.clear();
  w.press({key::kLeft, key::kLeft, '7'});
  w.press({key::kEsc});
  KALKULATOR(w.ctx, w.viewer.calculator);
  EXPECT_EQ(w.viewer.calculator.LX_KALK, 58);
  EXPECT_EQ(w.snapshots.back()[24].substr(58, kKalkWidth), "+ - * /  KALKULATOR");
  EXPECT_EQ(w.snapshots.back()[23].substr(58, kKalkWidth), right("7"));
  EXPECT_EQ(w.snapshots.back()[23].substr(78, 2), "xx");  // uncovered: the screen below
  EXPECT_EQ(w.screen.text(23), std::string(80, 'x'));     // put back on Esc
}

TEST(Calculator, AltKStaysBoundOnceUsed) {
  test::ViewerWorld w;
  EXPECT_FALSE(w.keyboard.is_bound(key::kAltK));
  w.press({key::kEsc});
  KALK(w.ctx, w.viewer.calculator);
  EXPECT_TRUE(w.keyboard.is_bound(key::kAltK));
  // A bound Alt+K read by an input routine opens the calculator.
  w.press({key::kAltK, '9', key::kEsc});
  w.snapshots.clear();
  EXPECT_EQ(w.keyboard.input_key(), key::kAltK);
  EXPECT_TRUE(w.keyboard.ran_binding());
  EXPECT_EQ(w.snapshots.back()[23].substr(kLx, kKalkWidth), right("9"));
  // A plain key wait (menus, prompts, the main loop) takes it as a key and opens nothing.
  w.press({key::kAltK});
  w.snapshots.clear();
  EXPECT_EQ(w.keyboard.wait_key(), key::kAltK);
  EXPECT_FALSE(w.keyboard.ran_binding());
  EXPECT_EQ(w.snapshots.back()[24].find("KALKULATOR"), std::string::npos);
}

}  // namespace
}  // namespace rd
