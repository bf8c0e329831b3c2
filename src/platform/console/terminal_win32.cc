// The real console on Windows: a screen buffer of its own, 80 x 25, code page 852 in and out, the
// cells that changed written with WriteConsoleOutputA, keys read with ReadConsoleInputA and
// translated by translate_console_key.
//
// While a Terminal is open, processed input is off (Ctrl+C arrives as a key and does not end the
// program) and Ctrl+Break is ignored. The original screen buffer, code pages and input mode come
// back on every way out: the destructor and exit() (atexit).
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/console/console_keys.h"
#include "platform/console/terminal.h"

namespace rd::platform {

namespace {

// What the console was before the program took it over; one console per process.
struct SavedConsole {
  bool active = false;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE original_out = INVALID_HANDLE_VALUE;
  HANDLE own_out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0;
  UINT output_cp = 0, input_cp = 0;
};

SavedConsole& saved() {
  static SavedConsole s;
  return s;
}

void restore_console() {
  SavedConsole& s = saved();
  if (!s.active) return;
  s.active = false;
  SetConsoleActiveScreenBuffer(s.original_out);
  CloseHandle(s.own_out);
  SetConsoleMode(s.in, s.in_mode);
  SetConsoleOutputCP(s.output_cp);
  SetConsoleCP(s.input_cp);
}

BOOL WINAPI ignore_break(DWORD type) { return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT; }

double now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(frequency.QuadPart);
}

WORD console_attr(Attr attr) {
  WORD a = static_cast<WORD>(attr & 0xFF);  // same bit order as the console: B G R I
  if (attr & kUnderline) a |= COMMON_LVB_UNDERSCORE;
  return a;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string* error) {
  SavedConsole& s = saved();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD in_mode = 0, out_mode = 0;
  if (s.active || !GetConsoleMode(in, &in_mode) || !GetConsoleMode(out, &out_mode)) {
    if (error) *error = "This program needs a console window (standard input and output).\n";
    return nullptr;
  }
  COORD largest = GetLargestConsoleWindowSize(out);
  if (largest.X != 0 || largest.Y != 0) {
    std::string message = terminal_size_message(largest.Y, largest.X);
    if (!message.empty()) {
      if (error) *error = message;
      return nullptr;
    }
  }
  HANDLE own =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (own == INVALID_HANDLE_VALUE) {
    if (error) *error = "Console: cannot create a screen buffer.\n";
    return nullptr;
  }
  // The window must fit in the buffer at every step: shrink it, size the buffer, grow it back.
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(own, TRUE, &tiny);
  SetConsoleScreenBufferSize(own, COORD{kCols, kRows});
  SMALL_RECT full{0, 0, kCols - 1, kRows - 1};
  SetConsoleWindowInfo(own, TRUE, &full);

  s.in = in;
  s.original_out = out;
  s.own_out = own;
  s.in_mode = in_mode;
  s.output_cp = GetConsoleOutputCP();
  s.input_cp = GetConsoleCP();
  s.active = true;
  SetConsoleOutputCP(852);
  SetConsoleCP(852);
  // No processed, line, echo, mouse or quick-edit input; buffer-size events come (resizes).
  SetConsoleMode(in, ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
  SetConsoleCtrlHandler(ignore_break, TRUE);
  SetConsoleActiveScreenBuffer(own);
  static bool registered = false;
  if (!registered) {
    std::atexit(restore_console);
    registered = true;
  }
  std::unique_ptr<Terminal> t(new Terminal());
  t->open_ = true;
  return t;
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
  if (!open_) return;
  open_ = false;
  restore_console();
}

// Acts on the console's buffer-size event: the size of the visible window decides.
void Terminal::check_size() {
  HANDLE out = saved().own_out;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!open_ || !GetConsoleScreenBufferInfo(out, &info)) return;
  const int rows = std::min<int>(info.srWindow.Bottom - info.srWindow.Top + 1, info.dwSize.Y);
  const int cols = std::min<int>(info.srWindow.Right - info.srWindow.Left + 1, info.dwSize.X);
  switch (window_.changed(rows, cols)) {
    case WindowSize::Action::kSayTooSmall: {
      const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
      DWORD written = 0;
      FillConsoleOutputCharacterA(out, ' ', cells, COORD{0, 0}, &written);
      FillConsoleOutputAttribute(out, console_attr(kDefaultAttr), cells, COORD{0, 0}, &written);
      SHORT row = 0;
      for (const std::string& line : too_small_lines(rows, cols)) {
        // The lines are UTF-8; the console shows CP852: the letters outside ASCII go as '?'.
        std::string shown;
        for (size_t i = 0; i < line.size(); ++i) {
          const unsigned char c = static_cast<unsigned char>(line[i]);
          if (c < 0x80)
            shown += static_cast<char>(c);
          else if ((c & 0xC0) == 0xC0)
            shown += '?';
        }
        WriteConsoleOutputCharacterA(out, shown.data(), static_cast<DWORD>(shown.size()),
                                     COORD{0, row++}, &written);
      }
      return;
    }
    case WindowSize::Action::kRedraw:
      redraw_all();
      return;
  }
}

void Terminal::redraw_all() {
  HANDLE out = saved().own_out;
  // The buffer may have been cut below 80 x 25 by the resize; it is made whole again.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info) && (info.dwSize.X < kCols || info.dwSize.Y < kRows)) {
    SetConsoleScreenBufferSize(
        out, COORD{std::max<SHORT>(info.dwSize.X, kCols), std::max<SHORT>(info.dwSize.Y, kRows)});
  }
  shown_valid_ = false;
  cursor_shape_ = -1;
  cursor_visible_ = -1;
  if (screen_) show(*screen_);
}

void Terminal::show(const Screen& screen) {
  if (!open_) return;
  screen_ = &screen;
  if (window_.too_small()) return;  // drawn whole once the window is large enough again
  HANDLE out = saved().own_out;
  CHAR_INFO row_cells[kCols];
  for (int r = 0; r < kRows; ++r) {
    int first = -1, last = -1;
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      Cell& old = shown_[r * kCols + c];
      if (shown_valid_ && old == cell) continue;
      old = cell;
      if (first < 0) first = c;
      last = c;
    }
    if (first < 0) continue;
    for (int c = first; c <= last; ++c) {
      const Cell& cell = screen.at(r, c);
      row_cells[c].Char.AsciiChar = static_cast<CHAR>(cell.ch);
      row_cells[c].Attributes = console_attr(cell.attr);
    }
    SMALL_RECT region{static_cast<SHORT>(first), static_cast<SHORT>(r), static_cast<SHORT>(last),
                      static_cast<SHORT>(r)};
    WriteConsoleOutputA(out, row_cells, COORD{kCols, 1}, COORD{static_cast<SHORT>(first), 0},
                        &region);
  }
  shown_valid_ = true;
  int shape = screen.insert_cursor() ? 1 : 0;
  int visible = screen.cursor_visible() ? 1 : 0;
  if (shape != cursor_shape_ || visible != cursor_visible_) {
    CONSOLE_CURSOR_INFO info{static_cast<DWORD>(shape ? 100 : 25), visible ? TRUE : FALSE};
    SetConsoleCursorInfo(out, &info);
    cursor_shape_ = shape;
    cursor_visible_ = visible;
  }
  if (visible) {
    int r = std::min(std::max(screen.cursor_row(), 0), kRows - 1);
    int c = std::min(std::max(screen.cursor_col(), 0), kCols - 1);
    SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(c), static_cast<SHORT>(r)});
  }
}

int Terminal::next_key(double seconds) {
  if (screen_) show(*screen_);  // the cursor and anything not yet shown, before the wait
  HANDLE in = saved().in;
  double deadline = now() + (seconds > 0 ? seconds : 0);
  for (;;) {
    if (next_ < keys_.size()) {
      int code = keys_[next_++];
      if (next_ == keys_.size()) keys_.clear(), next_ = 0;
      return code;
    }
    double left = deadline - now();
    DWORD ms = left > 0 ? static_cast<DWORD>(left * 1000) + 1 : 0;
    if (WaitForSingleObject(in, ms) != WAIT_OBJECT_0) {
      if (now() >= deadline) return 0;
      continue;
    }
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!ReadConsoleInputA(in, records, 64, &n)) return 0;
    for (DWORD i = 0; i < n; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        check_size();
        continue;
      }
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      ConsoleKeyEvent e;
      e.key_down = k.bKeyDown != 0;
      e.virtual_key = k.wVirtualKeyCode;
      e.ch = static_cast<unsigned char>(k.uChar.AsciiChar);
      e.control_state = k.dwControlKeyState;
      int code = translate_console_key(e);
      for (WORD r = 0; code != 0 && r < std::max<WORD>(k.wRepeatCount, 1); ++r) {
        keys_.push_back(code);
      }
    }
    if (next_ >= keys_.size() && now() >= deadline) return 0;
  }
}

}  // namespace rd::platform
