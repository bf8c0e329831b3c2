// The 80 x 25 text screen: cells of one CP852 byte and one colour attribute, text in a colour,
// boxes, save/restore of rectangles, the cursor and the current colours. A backend shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rd::platform {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// A colour attribute as on the console: low nibble foreground, high nibble background
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 white; +8 bright), plus an
// underline bit for the monochrome "U" colours.
using Attr = uint16_t;
inline constexpr Attr kUnderline = 0x100;
inline constexpr Attr kDefaultAttr = 0x07;  // white on black

// Parses one colour item: "W+/B", "N/W", "0/7", "7+/0", "RG/N", "U", "U+", "W*/N"...
Attr parse_colour(std::string_view item);

// The current colour set: standard, enhanced, border, background, unselected, parsed from a colour
// string such as "W/N,N/W,,,W+/N" (an empty item keeps the item as it was).
struct ColourSet {
  Attr standard = kDefaultAttr;
  Attr enhanced = 0x70;
  Attr border = 0x00;
  Attr background = 0x00;
  Attr unselected = 0x70;
  void set(std::string_view colour_string);
};

struct Cell {
  unsigned char ch = ' ';
  Attr attr = kDefaultAttr;
  bool operator==(const Cell&) const = default;
};

// A saved rectangle of cells.
struct SavedArea {
  int top = 0, left = 0, bottom = -1, right = -1;
  std::vector<Cell> cells;
};

inline constexpr std::string_view kSingleBox = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";  // CP852
inline constexpr std::string_view kDoubleBox = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";  // CP852

class ScreenBackend;

class Screen {
 public:
  Screen();
  // The backend shows what changed at flush(), which every change of cells calls (as on a real
  // console, text is seen at once); without a backend the screen lives in memory only.
  void set_backend(ScreenBackend* backend) { backend_ = backend; }

  // Text (CP852) at a position in an attribute; cut at the right edge of the screen. Text starting
  // left of column 0 is cut on the left.
  void put(int row, int col, std::string_view text, Attr attr);
  // Text in the standard colour of the current set.
  void say(int row, int col, std::string_view text) { put(row, col, text, colours.standard); }
  void clear(int top, int left, int bottom, int right, Attr attr = kDefaultAttr);
  void clear_all() { clear(0, 0, kRows - 1, kCols - 1); }
  // Box with the eight frame characters (corner TL, top, corner TR, right, corner BR, bottom,
  // corner BL, left). The inside is not filled.
  void box(int top, int left, int bottom, int right, std::string_view frame, Attr attr);
  SavedArea save(int top, int left, int bottom, int right) const;
  void restore(const SavedArea& area);

  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  // Row text (CP852) of columns [left, right].
  std::string text(int row, int left = 0, int right = kCols - 1) const;

  void set_cursor(int row, int col) { cursor_row_ = row, cursor_col_ = col; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void show_cursor(bool visible) { cursor_visible_ = visible; }
  bool cursor_visible() const { return cursor_visible_; }
  void set_insert_cursor(bool insert) { insert_cursor_ = insert; }
  bool insert_cursor() const { return insert_cursor_; }

  // Sends the changed cells and the cursor to the backend (if any). Cursor changes are sent at
  // the next flush; the terminal also flushes before it waits for a key.
  void flush();

  ColourSet colours;  // the current colours (SETCOLOR)
  bool colour_console = true;

 private:
  friend class ScreenBackend;
  std::array<Cell, kRows * kCols> cells_;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = true;
  bool insert_cursor_ = false;
  ScreenBackend* backend_ = nullptr;
};

// A device that shows the screen (the terminal; the Windows console later).
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual void show(const Screen& screen) = 0;
};

}  // namespace rd::platform
