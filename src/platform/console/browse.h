// The browse widget: a window of rows with column headings, a heading and a footing separator,
// column separators and display pictures, moved by the cursor and page keys, the current row
// highlighted. Keys it does not use for moving are handed to the caller.
//
// Layout of the window (top..bottom, left..right): headings on the top row, the heading
// separator ("─" with "┬" under each column separator) below, then the data rows, the footing
// separator ("─" with "┴") on the bottom row. Each column is as wide as the wider of its heading
// and its picture; one column separator ("│") stands between neighbouring columns.
//
// Movement: Up/Down one row, PgUp/PgDn one window of rows, Home/Ctrl+PgUp the first row,
// End/Ctrl+PgDn the last row. Lists wrap: Down on the last row goes to the first, Up on the first
// to the last; PgDn on the last row goes to the first and PgUp on the first to the last.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/console/screen.h"
#include "platform/keyboard.h"

namespace rd::platform {

struct BrowseColumn {
  std::string heading;   // CP852
  std::string picture;   // display picture (see picture.h); its length is the width of the value
  bool numeric = false;  // the value is a number, shown right-aligned through the picture
};

// Where the rows come from: a table in a work area, or a list in memory.
class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual int row_count() = 0;
  // The value of a column of row `row` (0-based): a text, or a number written in digits.
  virtual std::string cell(int row, int column) = 0;
};

// Rows held in memory.
class ListSource : public BrowseSource {
 public:
  std::vector<std::vector<std::string>> rows;
  int row_count() override { return static_cast<int>(rows.size()); }
  std::string cell(int row, int column) override;
};

// What the caller's key handler wants next.
enum class BrowseAction { kContinue, kClose };

class Browse {
 public:
  // REQUIRES: the window has room for the headings, both separators and at least one data row.
  Browse(Screen& screen, Keyboard& keyboard, BrowseSource& source,
         std::vector<BrowseColumn> columns, int top, int left, int bottom, int right);

  // Colours: the rows, the highlighted current row. They start as the screen's standard and
  // enhanced colours at construction.
  Attr normal;
  Attr highlight;

  // Called each time the current row has been drawn highlighted (before the next key is read).
  std::function<void(int row)> on_highlight;

  // Draws the window: headings, separators, the visible rows, the current row highlighted.
  void draw();
  // Draws the window and answers keys until `on_key` returns kClose. Movement keys move; every
  // other key goes to `on_key` (with the current row as it stands). Returns the closing key.
  int run(const std::function<BrowseAction(int key)>& on_key);
  // Moves by a movement key; false when `key` is not one.
  bool move(int key);

  int current() const { return current_; }
  // Makes `row` current (clamped to the rows there are) and scrolls it into view.
  void go_to(int row);
  int data_rows() const { return data_bottom_ - data_top_ + 1; }
  // Screen row of the current row; screen column where column `column` begins.
  int current_screen_row() const { return data_top_ + current_ - first_shown_; }
  int column_left(int column) const { return column_left_[column]; }
  int column_width(int column) const { return column_width_[column]; }

 private:
  std::string shown_value(int row, int column);
  void draw_row(int screen_row, int row, bool highlighted);
  void draw_separator(int screen_row, unsigned char junction);
  void scroll_into_view();

  Screen& screen_;
  Keyboard& keyboard_;
  BrowseSource& source_;
  std::vector<BrowseColumn> columns_;
  std::vector<int> column_left_, column_width_;
  int top_, left_, bottom_, right_;
  int data_top_, data_bottom_;
  int current_ = 0;      // 0-based row, or 0 when there are no rows
  int first_shown_ = 0;  // row shown on the first data line
};

}  // namespace rd::platform
