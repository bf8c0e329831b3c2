// The memory screen: colour strings, text cut at the edges, boxes, save and restore.
#include "platform/console/screen.h"

#include <gtest/gtest.h>

namespace rd::platform {
namespace {

TEST(ParseColour, Table) {
  struct Case {
    const char* item;
    Attr attr;
  } cases[] = {
      {"W+/B", 0x1F},
      {"N/W", 0x70},
      {"0/7", 0x70},
      {"7+/0", 0x0F},
      {"RG/N", 0x06},
      {"GR/N", 0x06},
      {"BG/N", 0x03},
      {"R+/C", 0x3C},
      {"RB/N", 0x05},
      {"W", 0x07},
      {"W+", 0x0F},
      {"w+/b", 0x1F},
      {"W*/N", 0x07},
      {"15/1", 0x1F},
      {"R/G", 0x24},
      {"GR+/B", 0x1E},
      {"U", kUnderline | 0x07},
      {"U+", kUnderline | 0x0F},
      {" W / B ", 0x17},
      {"N/N", 0x00},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_colour(c.item), c.attr) << c.item;
}

TEST(ColourSet, ItemsInOrderAndEmptyItemsKeepTheirValue) {
  ColourSet set;
  // Position decides the meaning: the first item is standard, the second enhanced and the fifth
  // unselected, so the empty third and fourth must still be counted.
  set.set("W/N,N/W,,,W+/N");
  EXPECT_EQ(set.standard, 0x07);
  EXPECT_EQ(set.enhanced, 0x70);
  EXPECT_EQ(set.unselected, 0x0F);
  set.set("W+/B");
  EXPECT_EQ(set.standard, 0x1F);
  EXPECT_EQ(set.enhanced, 0x70);  // kept
  set.set("W,W+");
  EXPECT_EQ(set.standard, 0x07);
  EXPECT_EQ(set.enhanced, 0x0F);
  EXPECT_EQ(set.unselected, 0x0F);  // kept
}

TEST(Screen, TextIsCutAtBothEdges) {
  Screen s;
  // A, B and C land in columns 77 to 79; D and E are dropped, not wrapped to row 4.
  s.put(3, 77, "ABCDE", 0x1F);
  EXPECT_EQ(s.text(3, 76), " ABC");
  EXPECT_EQ(s.at(3, 79).attr, 0x1F);
  // X and Y fall at columns -2 and -1, leaving Z in column 0.
  s.put(4, -2, "XYZ", 0x70);
  EXPECT_EQ(s.text(4, 0, 1), "Z ");
  s.put(25, 0, "no", 0x70);  // off screen: nothing, no crash
  s.put(-1, 0, "no", 0x70);
  s.colours.set("N/W");
  // No attribute is passed here: the text takes the standard colour just set, N/W.
  s.say(5, 1, "say");
  EXPECT_EQ(s.text(5, 1, 3), "say");
  EXPECT_EQ(s.at(5, 1).attr, 0x70);
}

TEST(Screen, BoxDrawsFrameOnlyAndClearFills) {
  Screen s;
  s.put(11, 31, "in", 0x07);
  // Both corners are inclusive, so columns 30 to 35 give a frame six cells wide.
  s.box(10, 30, 12, 35, kDoubleBox, 0x1E);
  EXPECT_EQ(s.text(10, 30, 35), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(s.text(11, 30, 35), "\xBAin  \xBA");
  EXPECT_EQ(s.text(12, 30, 35), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(s.at(12, 35).attr, 0x1E);
  EXPECT_EQ(s.at(11, 31).attr, 0x07);  // inside untouched
  s.clear(10, 30, 12, 35, 0x10);
  EXPECT_EQ(s.text(11, 29, 36), std::string(8, ' '));
  EXPECT_EQ(s.at(11, 30).attr, 0x10);
  EXPECT_EQ(s.at(11, 29).attr, kDefaultAttr);
}

TEST(Screen, SaveAndRestoreARectangle) {
  Screen s;
  s.put(0, 0, "0123456789", 0x1F);
  s.put(1, 0, "abcdefghij", 0x2E);
  SavedArea area = s.save(0, 2, 1, 5);
  s.clear_all();
  s.restore(area);
  // Only columns 2 to 5 were saved; the others stay blank from clear_all.
  EXPECT_EQ(s.text(0, 0, 9), "  2345    ");
  EXPECT_EQ(s.text(1, 0, 9), "  cdef    ");
  EXPECT_EQ(s.at(1, 5).attr, 0x2E);
  EXPECT_EQ(s.at(1, 6).attr, kDefaultAttr);
  // A rectangle reaching past the edge is saved clipped and restored in place.
  s.put(24, 78, "YZ", 0x4F);
  SavedArea edge = s.save(23, 78, 30, 90);
  s.clear_all();
  s.restore(edge);
  EXPECT_EQ(s.text(24, 78), "YZ");
}

}  // namespace
}  // namespace rd::platform
