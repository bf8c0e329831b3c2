// The entry form on the memory screen with scripted keys: pictures, acceptance conditions,
// insert mode, leaving fields, Esc, colours, bound keys.
#include "platform/console/entry_form.h"

#include <gtest/gtest.h>

#include "platform/console/picture.h"
#include "platform/cp852.h"
#include "widget_fixture.h"

namespace rd::platform {
namespace {

using namespace key;

class EntryFormTest : public ::testing::Test, public test::WidgetFixture {
 protected:
  EntryForm form{screen, keyboard};
  // The register form's fields: description, port 1..17, speed above 0.
  void add_register_fields() {
    form.add_text(5, 3, "!" + std::string(25, 'X'), "kasa");
    form.add_number(5, 31, "99", 1,
                    [](const FormField& f) { return f.number() >= 1 && f.number() <= 17; });
    form.add_number(5, 37, "99999", 9600, [](const FormField& f) { return f.number() > 0; });
  }
};

TEST_F(EntryFormTest, PicturesUpperCaseAndTakeOnlyDigits) {
  form.add_text(1, 0, "!!!!", "");
  form.add_text(2, 0, "!XXX", "");
  form.add_number(3, 0, "99999", 0);
  type(
      "ab\xA5"
      "c");  // 0xA5: CP852 small a with ogonek
  type({kEnter});
  type(
      "xyz"
      "w");
  type({kEnter});
  type("1a2-b3");
  type({kEnter});
  ASSERT_TRUE(form.run());
  EXPECT_EQ(form.field(0).text(),
            "AB\xA4"
            "C");  // 0xA4: the capital
  EXPECT_EQ(form.field(1).text(), "Xyzw");
  EXPECT_EQ(form.field(2).number(), 123);
  EXPECT_EQ(screen.text(3, 0, 4), "  123");  // the number is shown right-aligned on leaving
}

TEST_F(EntryFormTest, PortOutsideItsRangeIsRefusedUntilCorrected) {
  add_register_fields();
  type({kEnter});         // description accepted as it is
  type("18");             // the first digit replaces the number
  type({kEnter, kDown});  // refused: the cursor stays in the port field
  type({kBackspace, '7', kEnter});
  type("0");  // speed 0 refused
  type({kEnter, kUp});
  ASSERT_THROW(form.run(), std::runtime_error);  // script ran out while still in the speed field
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_col(), 38);  // in the speed field, after the typed 0
  EXPECT_EQ(form.field(1).number(), 17);
  EXPECT_EQ(form.field(2).number(), 0);
}

TEST_F(EntryFormTest, RefusedValueThenCorrectedEndsTheForm) {
  add_register_fields();
  type({kEnter});
  type("18");
  type({kEnter});  // refused
  type({kUp});     // cannot leave upwards either
  type({kHome, kDel, kDel, '5', kEnter});
  type("0");
  type({kEnter, kBackspace, '1', '9', '2', '0', '0', kEnter});
  ASSERT_TRUE(form.run());
  EXPECT_EQ(form.field(0).text(), "Kasa" + std::string(22, ' '));
  EXPECT_EQ(form.field(1).number(), 5);
  EXPECT_EQ(form.field(2).number(), 19200);
}

TEST_F(EntryFormTest, EscAbandonsAndReportsIt) {
  add_register_fields();
  type({kEnter});
  type("18");
  type({kEsc});  // even from a field whose value is not accepted
  EXPECT_FALSE(form.run());
}

TEST_F(EntryFormTest, InsertModeAtStartInsToggles) {
  form.add_text(0, 0, "XXXXX", "ABCD");
  type({kRight, 'z'});  // insert: "AzBCD"
  type({kIns, 'y'});    // overwrite: "AzyCD"
  type({kEnd, kBackspace, kHome, kDel, kEnter});
  ASSERT_TRUE(form.run());
  EXPECT_EQ(form.field(0).text(), "zyC  ");
  EXPECT_FALSE(form.insert_mode());
  EXPECT_FALSE(screen.insert_cursor());  // the cursor shape is put back
}

TEST_F(EntryFormTest, TypingPastTheEndStaysInTheField) {
  form.add_text(0, 0, "XXX", "");
  form.add_text(1, 0, "XXX", "");
  type("ABCDE");
  type({kEnter});
  type("Q");
  type({kEnter});
  ASSERT_TRUE(form.run());
  EXPECT_EQ(form.field(0).text(), "ABE");  // the last position takes each further character
  EXPECT_EQ(form.field(1).text(), "Q  ");
}

TEST_F(EntryFormTest, ColoursOfTheFieldBeingEditedAndTheOthers) {
  screen.colours.set("W/N,N/W,,,W+/N");
  form.add_label(4, 31, "Port");
  add_register_fields();
  type({kEnter});  // into the port field, then the script runs out
  EXPECT_THROW(form.run(), std::runtime_error);
  EXPECT_EQ(screen.text(4, 31, 34), "Port");
  EXPECT_EQ(screen.at(4, 31).attr, 0x07);  // label: standard
  EXPECT_EQ(screen.at(5, 3).attr, 0x0F);   // description: unselected
  EXPECT_EQ(screen.at(5, 31).attr, 0x70);  // port: being edited
  EXPECT_EQ(screen.at(5, 32).attr, 0x70);
  EXPECT_EQ(screen.at(5, 37).attr, 0x0F);  // speed: unselected
  EXPECT_EQ(screen.text(5, 3, 7), "Kasa ");
  EXPECT_EQ(screen.text(5, 31, 32), " 1");
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_TRUE(screen.insert_cursor());
}

TEST_F(EntryFormTest, BoundKeyRunsInsideTheFormAndOtherKeysReachTheCaller) {
  form.add_text(0, 0, "XXXX", "");
  int calculator_runs = 0;
  keyboard.bind(kAltK, [&] {
    ++calculator_runs;
    screen.put(0, 0, "CALC", 0x1F);  // draws over the form
    keyboard.put('7');               // and hands a result to the type-ahead queue
  });
  std::vector<int> others;
  form.on_other_key = [&](int k) { others.push_back(k); };
  type({'1', kAltK, kF4, kEnter});
  ASSERT_TRUE(form.run());
  EXPECT_EQ(calculator_runs, 1);
  EXPECT_EQ(others, (std::vector<int>{kAltK, kF4}));
  EXPECT_EQ(form.field(0).text(), "17  ");
  EXPECT_EQ(screen.text(0, 0, 3), "17  ");  // drawn again after the action
}

TEST(Picture, UpperCaseCoversThePolishLetters) {
  std::string lower = cp852("ąćęłńóśźż"), upper = cp852("ĄĆĘŁŃÓŚŹŻ");
  ASSERT_EQ(lower.size(), 9u);
  for (size_t i = 0; i < lower.size(); ++i)
    EXPECT_EQ(cp852_upper(static_cast<unsigned char>(lower[i])),
              static_cast<unsigned char>(upper[i]));
  EXPECT_EQ(cp852_upper('a'), 'A');
  EXPECT_EQ(cp852_upper('1'), '1');
  EXPECT_EQ(cp852_upper(0xC4), 0xC4);  // a frame character stays
}

}  // namespace
}  // namespace rd::platform
