// The memory screen: cells, text, boxes, save/restore of rectangles, and the colour strings.
#include "platform/console/screen.h"

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace rd::platform {

namespace {

// One side of a colour item ("W+", "RG", "7", "U*"): the colour number 0..15, whether "+" was
// given, whether it asked for underline. Letters combine their bits (B 1, G 2, R 4; W is all
// three), so "RG", "GR", "BG" and "RB" come out as brown, brown, cyan and magenta.
struct Side {
  int colour = 0;
  bool bright = false;
  bool underline = false;
  bool inverse = false;
};

// A leading number is read first, then letters and signs add to it: "7+" gives colour 7 and
// bright. An empty side stays black.
Side parse_side(std::string_view s) {
  Side side;
  s = trimmed(s, kWhiteSpace);
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
    int n = 0;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
      n = n * 10 + (s.front() - '0');
      // The limit is applied after each digit, so long numbers cannot overflow: "16" becomes 15.
      if (n > 15) n = 15;
      s.remove_prefix(1);
    }
    side.colour = n;
  }
  for (char c : s) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'B':
        side.colour |= 1;
        break;
      case 'G':
        side.colour |= 2;
        break;
      case 'R':
        side.colour |= 4;
        break;
      case 'C':  // cyan, the same as BG
        side.colour |= 3;
        break;
      case 'W':
        side.colour |= 7;
        break;
      case 'N':
      case 'X':
        // Black adds no colour bits.
        break;
      case 'U':
        side.underline = true;
        break;
      case 'I':
        side.inverse = true;
        break;
      case '+':
        side.bright = true;
        break;
      default:
        break;  // '*' (blink) and anything unknown are ignored
    }
  }
  return side;
}

}  // namespace

Attr parse_colour(std::string_view item) {
  item = trimmed(item, kWhiteSpace);
  if (item.empty()) return kDefaultAttr;
  size_t slash = item.find('/');
  // Without a slash the whole item is the foreground, because substr() accepts npos as a length,
  // and the background stays black.
  Side fg = parse_side(item.substr(0, slash));
  Side bg = slash == std::string_view::npos ? Side{} : parse_side(item.substr(slash + 1));
  // Inverse overrides everything else in the item: the result is black on white.
  if (fg.inverse) return 0x70;
  Attr attr = 0;
  int f = fg.colour;
  if (fg.underline) {
    // Underline on a monochrome display: white text with the underline bit.
    f = 7;
    attr |= kUnderline;
  }
  if (fg.bright) f |= 8;
  // For "W+/B" the foreground is 7 | 8 = 15 and the background 1 << 4 = 16, giving 0x1F. The
  // underline bit lies above both nibbles and survives, so "U+" gives 0x10F.
  attr |= static_cast<Attr>((f & 0x0F) | ((bg.colour & 0x0F) << 4));
  return attr;
}

void ColourSet::set(std::string_view colour_string) {
  // The order here is the order of items in the colour string, so it must not change.
  Attr* items[] = {&standard, &enhanced, &border, &background, &unselected};
  size_t index = 0;
  for (;;) {
    size_t comma = colour_string.find(',');
    std::string_view item = trimmed(colour_string.substr(0, comma), kWhiteSpace);
    // With "W/N,N/W,,,W+/N" this sets standard to 0x07, enhanced to 0x70 and unselected to 0x0F,
    // leaving border and background alone. Items past the fifth are ignored.
    if (index < std::size(items) && !item.empty()) *items[index] = parse_colour(item);
    ++index;
    // Leaving before remove_prefix() matters: npos + 1 wraps to 0, nothing would be removed and
    // the loop would not end.
    if (comma == std::string_view::npos) break;
    colour_string.remove_prefix(comma + 1);
  }
}

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::put(int row, int col, std::string_view text, Attr attr) {
  if (row < 0 || row >= kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Bytes left of the screen are skipped one by one, so "ABCD" at column -2 shows "CD" from
    // column 0.
    if (c < 0) continue;
    if (c >= kCols) break;
    cells_[row * kCols + c] = Cell{static_cast<unsigned char>(text[i]), attr};
  }
  flush();
}

void Screen::clear(int top, int left, int bottom, int right, Attr attr) {
  // After clamping, a rectangle wholly off the screen has its bounds crossed, and the loops write
  // nothing.
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) cells_[r * kCols + c] = Cell{' ', attr};
  flush();
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame, Attr attr) {
  if (frame.size() < 8 || bottom < top || right < left) return;
  auto put_char = [&](int r, int c, char ch) {
    // Clipping is done per cell, so a box partly off the screen still shows the part that fits.
    if (r >= 0 && r < kRows && c >= 0 && c < kCols)
      cells_[r * kCols + c] = Cell{static_cast<unsigned char>(ch), attr};
  };
  for (int c = left + 1; c < right; ++c) {
    put_char(top, c, frame[1]);
    put_char(bottom, c, frame[5]);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put_char(r, left, frame[7]);
    put_char(r, right, frame[3]);
  }
  // The edge loops leave the corners out. In a box one row high the bottom corners, written last,
  // replace the top ones.
  put_char(top, left, frame[0]);
  put_char(top, right, frame[2]);
  put_char(bottom, right, frame[4]);
  put_char(bottom, left, frame[6]);
  // One flush after all the writes shows the finished box instead of sending it cell by cell.
  flush();
}

SavedArea Screen::save(int top, int left, int bottom, int right) const {
  SavedArea area;
  // The clamped bounds are stored, not the requested ones, so the cells match the rectangle that
  // restore() walks in the same row order.
  area.top = std::max(top, 0);
  area.left = std::max(left, 0);
  area.bottom = std::min(bottom, kRows - 1);
  area.right = std::min(right, kCols - 1);
  for (int r = area.top; r <= area.bottom; ++r)
    for (int c = area.left; c <= area.right; ++c) area.cells.push_back(cells_[r * kCols + c]);
  return area;
}

void Screen::restore(const SavedArea& area) {
  size_t i = 0;
  for (int r = area.top; r <= area.bottom; ++r)
    for (int c = area.left; c <= area.right; ++c) {
      // Guards against an area holding fewer cells than its bounds promise. A default SavedArea
      // has bottom -1 and never enters the loops.
      if (i >= area.cells.size()) return;
      if (r >= 0 && r < kRows && c >= 0 && c < kCols) cells_[r * kCols + c] = area.cells[i];
      // Counts off-screen cells too, which keeps the index in step with the rectangle.
      ++i;
    }
  flush();
}

std::string Screen::text(int row, int left, int right) const {
  std::string out;
  if (row < 0 || row >= kRows) return out;
  // Columns off the screen are left out, not padded, so the result can be shorter than the range
  // asked for.
  left = std::max(left, 0);
  right = std::min(right, kCols - 1);
  for (int c = left; c <= right; ++c) out.push_back(static_cast<char>(cells_[row * kCols + c].ch));
  return out;
}

void Screen::flush() {
  if (backend_) backend_->show(*this);
}

}  // namespace rd::platform
