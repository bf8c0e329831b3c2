// The browse widget on the memory screen: layout, pictures, highlight, movement and wrapping,
// keys handed to the caller.
#include "platform/console/browse.h"

#include <gtest/gtest.h>

#include "widget_fixture.h"

namespace rd::platform {
namespace {

using namespace key;

// The register list: five columns in rows 2..14, columns 0..47.
std::vector<BrowseColumn> register_columns() {
  return {{"Nr", "!!", false},
          {"Opis stoiska kasowego", std::string(26, 'X'), false},
          {"COM", " 99", true},
          {"Predkosc", "   99999", true},
          {"Mag", "!!!!", false}};
}

class BrowseTest : public ::testing::Test, public test::WidgetFixture {
 protected:
  ListSource source;
  void fill(int n) {
    for (int i = 1; i <= n; ++i) {
      std::string nr = (i < 10 ? "0" : "") + std::to_string(i);
      source.rows.push_back(
          {nr, "Stoisko " + std::to_string(i), std::to_string(i % 18), std::to_string(9600), "ab"});
    }
  }
  Browse make() {
    screen.colours.set("W/N,W+/B");
    return Browse(screen, keyboard, source, register_columns(), 2, 0, 14, 47);
  }
};

TEST_F(BrowseTest, LayoutHeadingsSeparatorsPicturesAndHighlight) {
  fill(3);
  Browse b = make();
  b.go_to(1);
  b.draw();
  const std::string v = "\xB3";
  EXPECT_EQ(screen.text(2, 0, 47), "Nr Opis stoiska kasowego      COM Predkosc Mag  ");
  std::string line(47, '\xC4');
  for (int sep : {2, 29, 33, 42}) line[sep] = '\xC2';
  EXPECT_EQ(screen.text(3, 0, 46), line);
  for (int sep : {2, 29, 33, 42}) line[sep] = '\xC1';
  EXPECT_EQ(screen.text(14, 0, 46), line);
  EXPECT_EQ(screen.text(4, 0, 47),
            "01" + v + "Stoisko 1                 " + v + "  1" + v + "    9600" + v + "AB   ");
  EXPECT_EQ(screen.text(7, 0, 47), "  " + v + std::string(26, ' ') + v + "   " + v + "        " +
                                       v + "     ");  // below the last row
  // The current row's fields in the highlight colour, its separators and the others not.
  EXPECT_EQ(screen.at(5, 0).attr, 0x1F);
  EXPECT_EQ(screen.at(5, 46).attr, 0x1F);
  EXPECT_EQ(screen.at(5, 2).attr, 0x07);
  EXPECT_EQ(screen.at(4, 0).attr, 0x07);
  EXPECT_EQ(b.current_screen_row(), 5);
  EXPECT_EQ(b.column_left(2), 30);
  EXPECT_EQ(b.column_width(3), 8);
}

TEST_F(BrowseTest, MovementPagingAndWrapping) {
  fill(25);  // ten rows visible at a time
  Browse b = make();
  b.draw();
  struct Step {
    int key;
    int current;
    int screen_row;
  } steps[] = {
      {kUp, 24, 13},  // wraps from the first row to the last
      {kDown, 0, 4},  // and from the last to the first
      {kDown, 1, 5},     {kPgDn, 11, 5},      {kPgDn, 21, 10},
      {kPgDn, 24, 13},   {kPgDn, 0, 4},  // PgDn on the last row: the first
      {kPgUp, 24, 13},                   // PgUp on the first row: the last
      {kPgUp, 14, 13},   {kHome, 0, 4},       {kEnd, 24, 13},
      {kCtrlPgUp, 0, 4}, {kCtrlPgDn, 24, 13},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(b.move(s.key)) << s.key;
    EXPECT_EQ(b.current(), s.current) << "key " << s.key;
    EXPECT_EQ(b.current_screen_row(), s.screen_row) << "key " << s.key;
  }
  EXPECT_FALSE(b.move(kF4));
  b.draw();
  EXPECT_EQ(screen.text(13, 0, 1), "25");
  EXPECT_EQ(screen.text(4, 0, 1), "16");
}

TEST_F(BrowseTest, RunHandsOtherKeysToTheCallerAndHighlightsEachTime) {
  fill(3);
  Browse b = make();
  std::vector<int> highlighted;
  b.on_highlight = [&](int row) { highlighted.push_back(row); };
  std::vector<std::pair<int, int>> handled;  // key, current row
  type({kDown, kF4, kDown, kDown, kAltK, kEnter});
  int closing = b.run([&](int key) {
    handled.push_back({key, b.current()});
    if (key == kF4) source.rows[1][1] = "changed";  // the caller edits the row
    return key == kEnter ? BrowseAction::kClose : BrowseAction::kContinue;
  });
  EXPECT_EQ(closing, kEnter);
  EXPECT_EQ(handled, (std::vector<std::pair<int, int>>{{kF4, 1}, {kAltK, 0}, {kEnter, 0}}));
  EXPECT_EQ(highlighted, (std::vector<int>{0, 1, 1, 2, 0, 0}));
  EXPECT_EQ(screen.text(5, 3, 9), "changed");  // redrawn after the caller's key
}

TEST_F(BrowseTest, EmptyListShowsNoRowAndStillHandsKeysOver) {
  Browse b = make();
  bool highlighted = false;
  b.on_highlight = [&](int) { highlighted = true; };
  type({kDown, kPgUp, kEnd, kEsc});
  EXPECT_EQ(
      b.run([](int key) { return key == kEsc ? BrowseAction::kClose : BrowseAction::kContinue; }),
      kEsc);
  EXPECT_FALSE(highlighted);
  EXPECT_EQ(screen.at(4, 0).attr, 0x07);
}

}  // namespace
}  // namespace rd::platform
