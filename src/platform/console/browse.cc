// The browse widget: layout of headings and separators, drawing of rows, movement and wrapping.
#include "platform/console/browse.h"

#include <algorithm>

#include "platform/console/picture.h"

namespace rd::platform {

namespace {
// Shows the rows of a BrowseSource as a table in a fixed window and lets keys move through it. The
// constructor settles the column positions once; run then repeats drawing, flushing, waiting for a
// key and moving, and hands the caller the keys that move refuses. The shared state is current_
// and first_shown_: key handling may push them out of range, and scroll_into_view brings them back
// before rows are drawn. The row count is asked for anew each time, so the source may grow or
// shrink between keys.
constexpr unsigned char kColumnSeparator = 0xB3;  // │ in CP852
constexpr unsigned char kLine = 0xC4;             // ─
constexpr unsigned char kDownJunction = 0xC2;     // ┬
constexpr unsigned char kUpJunction = 0xC1;       // ┴
}  // namespace

std::string ListSource::cell(int row, int column) {
  // A position outside the list gives an empty text, so a row may hold fewer values than there are
  // columns.
  if (row < 0 || row >= row_count()) return {};
  const auto& r = rows[row];
  return column >= 0 && column < static_cast<int>(r.size()) ? r[column] : std::string();
}

Browse::Browse(Screen& screen, Keyboard& keyboard, BrowseSource& source,
               std::vector<BrowseColumn> columns, int top, int left, int bottom, int right)
    : normal(screen.colours.standard),
      highlight(screen.colours.enhanced),
      screen_(screen),
      keyboard_(keyboard),
      source_(source),
      columns_(std::move(columns)),
      top_(top),
      left_(left),
      bottom_(bottom),
      right_(right),
      data_top_(top + 2),
      data_bottom_(std::max(bottom - 1, top + 2)) {
  int col = left;
  for (const BrowseColumn& c : columns_) {
    int width = static_cast<int>(std::max(c.heading.size(), c.picture.size()));
    column_left_.push_back(col);
    column_width_.push_back(width);
    // The extra 1 is the separator's place: with left 0 and widths 5 and 8, the columns start at 0
    // and 6 and the separator stands at 5.
    col += width + 1;
  }
}

std::string Browse::shown_value(int row, int column) {
  const BrowseColumn& c = columns_[column];
  std::string value = source_.cell(row, column);
  std::string shown = c.numeric ? picture_number(c.picture, number_from_text(value))
                                : picture_text(c.picture, value);
  size_t width = static_cast<size_t>(column_width_[column]);
  // Where the heading is wider than the picture, numbers are filled on the left to stay
  // right-aligned and texts on the right.
  if (shown.size() < width) {
    if (c.numeric)
      shown.insert(0, width - shown.size(), ' ');
    else
      shown.append(width - shown.size(), ' ');
  }
  return shown;
}

void Browse::draw_row(int screen_row, int row, bool highlighted) {
  screen_.clear(screen_row, left_, screen_row, right_, normal);
  bool exists = row >= 0 && row < source_.row_count();
  for (size_t i = 0; i < columns_.size(); ++i) {
    int col = column_left_[i];
    if (col > right_) break;
    if (exists) {
      std::string shown = shown_value(row, static_cast<int>(i));
      shown.resize(std::min<size_t>(shown.size(), static_cast<size_t>(right_ - col + 1)));
      screen_.put(screen_row, col, shown, highlighted ? highlight : normal);
    }
    int sep = col + column_width_[i];
    // Separators are drawn on lines without a row too, so they reach the footing, and in the
    // normal colour, so the highlight breaks between columns.
    if (i + 1 < columns_.size() && sep <= right_) {
      char s = static_cast<char>(kColumnSeparator);
      screen_.put(screen_row, sep, std::string_view(&s, 1), normal);
    }
  }
}

void Browse::draw_separator(int screen_row, unsigned char junction) {
  screen_.clear(screen_row, left_, screen_row, right_, normal);
  if (columns_.empty()) return;
  // The line ends with the last column or at the window's right edge, whichever comes first.
  int end = std::min(right_, column_left_.back() + column_width_.back() - 1);
  std::string line(static_cast<size_t>(std::max(end - left_ + 1, 0)), static_cast<char>(kLine));
  for (size_t i = 0; i + 1 < columns_.size(); ++i) {
    int sep = column_left_[i] + column_width_[i] - left_;
    if (sep >= 0 && sep < static_cast<int>(line.size())) line[sep] = static_cast<char>(junction);
  }
  screen_.put(screen_row, left_, line, normal);
}

void Browse::scroll_into_view() {
  int count = source_.row_count();
  current_ = count == 0 ? 0 : std::clamp(current_, 0, count - 1);
  if (current_ < first_shown_) first_shown_ = current_;
  // Scrolls just far enough: with 10 data rows and first_shown_ 0, moving to row 10 makes
  // first_shown_ 1.
  if (current_ >= first_shown_ + data_rows()) first_shown_ = current_ - data_rows() + 1;
  // No empty lines at the foot while there are rows above the window.
  first_shown_ = std::clamp(first_shown_, 0, std::max(count - data_rows(), 0));
  if (current_ < first_shown_) first_shown_ = current_;
}

void Browse::go_to(int row) {
  current_ = row;
  scroll_into_view();
}

void Browse::draw() {
  scroll_into_view();
  screen_.clear(top_, left_, top_, right_, normal);
  for (size_t i = 0; i < columns_.size(); ++i) {
    std::string heading = columns_[i].heading;
    int col = column_left_[i];
    if (col > right_) break;
    heading.resize(std::min<size_t>(heading.size(), static_cast<size_t>(right_ - col + 1)));
    screen_.put(top_, col, heading, normal);
  }
  draw_separator(top_ + 1, kDownJunction);
  draw_separator(bottom_, kUpJunction);
  int count = source_.row_count();
  for (int line = 0; line < data_rows(); ++line) {
    int row = first_shown_ + line;
    draw_row(data_top_ + line, row, count > 0 && row == current_);
  }
  // Called after the whole window is drawn but before run flushes, so anything the handler puts on
  // the screen appears together with the new highlight. An empty list gives no call.
  if (count > 0 && on_highlight) on_highlight(current_);
}

bool Browse::move(int key) {
  int count = source_.row_count();
  // With no rows this is -1, and Up or End then sets current_ to -1; scroll_into_view turns it
  // back into 0.
  int last = count - 1;
  int page = data_rows();
  switch (key) {
    case key::kDown:
      current_ = current_ >= last ? 0 : current_ + 1;
      break;
    case key::kUp:
      current_ = current_ <= 0 ? last : current_ - 1;
      break;
    case key::kPgDn:
      if (current_ >= last) {
        current_ = 0;
      } else {
        current_ = std::min(current_ + page, last);
        // The window moves by the same page as the row, so the highlight keeps its screen line
        // until the end of the list. With 25 rows, 10 to a page, row 13 and first_shown_ 10 become
        // row 23 and 20, and scroll_into_view pulls the 20 back to 15.
        first_shown_ += page;
      }
      break;
    case key::kPgUp:
      if (current_ <= 0) {
        current_ = last;
      } else {
        current_ = std::max(current_ - page, 0);
        first_shown_ -= page;
      }
      break;
    case key::kHome:
    case key::kCtrlPgUp:
      current_ = 0;
      break;
    case key::kEnd:
    case key::kCtrlPgDn:
      current_ = last;
      break;
    default:
      return false;
  }
  scroll_into_view();
  return true;
}

int Browse::run(const std::function<BrowseAction(int key)>& on_key) {
  for (;;) {
    draw();
    screen_.flush();
    int key = keyboard_.wait_key();
    if (move(key)) continue;
    // Any answer but kClose goes round again and redraws, which shows rows the handler has
    // changed.
    if (on_key && on_key(key) == BrowseAction::kClose) return key;
  }
}

}  // namespace rd::platform
