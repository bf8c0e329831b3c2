// The message window in its one-second and lasting forms, and MONITOR.
#include "core/message_window.h"

#include "platform/console/screen.h"

namespace rd {

namespace {

constexpr int kTop = 15, kLeft = 30, kBottom = 19, kRight = 72;
constexpr int kInside = kOknoWidth;  // columns 31..71
constexpr int kTextRow = 17;

// Draws the window: inside cleared in the default colours, frame black on white, text bright
// white on black.
void draw(platform::Screen& screen, std::string_view text) {
  screen.clear(kTop, kLeft, kBottom, kRight, platform::kDefaultAttr);
  screen.box(kTop, kLeft, kBottom, kRight, platform::kDoubleBox, platform::parse_colour("0/7"));
  screen.put(kTextRow, okno_text_column(static_cast<int>(text.size())), text,
             platform::parse_colour("W+/N"));
}

}  // namespace

int okno_text_column(int length) {
  // C++ integer division truncates toward zero, as the window's centring does.
  return kLeft + 1 + (kInside - length) / 2;
}

// _OKNO_, "window": the message window.
bool _OKNO_(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text) {
  const int row = screen.cursor_row(), col = screen.cursor_col();
  const platform::ColourSet colours = screen.colours;
  platform::SavedArea saved = screen.save(kTop, kLeft, kBottom + 1, kRight);
  draw(screen, text);
  screen.flush();
  keyboard.inkey(1.0);  // a key ends the wait and is consumed
  screen.colours = colours;
  screen.restore(saved);
  screen.set_cursor(row, col);
  screen.flush();
  return true;
}

// The window left on screen, without the wait.
bool _OKNO_(platform::Screen& screen, std::string_view text, std::string_view /*mark*/) {
  const int row = screen.cursor_row(), col = screen.cursor_col();
  const platform::ColourSet colours = screen.colours;
  draw(screen, text);
  screen.colours = colours;
  screen.set_cursor(row, col);
  screen.flush();
  return true;
}

void okno_two_lines(platform::Screen& screen, std::string_view text, std::string_view second) {
  const int row = screen.cursor_row(), col = screen.cursor_col();
  const platform::ColourSet colours = screen.colours;
  const std::string_view lines[] = {text.substr(0, kInside), second.substr(0, kInside)};
  draw(screen, lines[0]);
  screen.put(kTextRow + 1, okno_text_column(static_cast<int>(lines[1].size())), lines[1],
             platform::parse_colour("W+/N"));
  screen.colours = colours;
  screen.set_cursor(row, col);
  screen.flush();
}

bool MONITOR(platform::Screen& screen) {
  screen.colours.set(screen.colour_console ? "W,W+" : "U,U+");
  return true;
}

bool MONITOR(platform::Screen& screen, bool /*highlight*/) {
  screen.colours.set(screen.colour_console ? "N/W" : "U+");
  return true;
}

}  // namespace rd
