// The full-screen viewer of a text file of CR LF lines (the error log): rows 0-23 show 24 lines
// from a start column, row 24 is the status line. Only the lines on screen are held (with their
// file offsets); paging and scrolling read the file at need. F5 prints the file, Alt+F5 a range
// of it, Alt+K opens the calculator, Alt+W copies the file to a text file and Alt+B the current
// table to a new table.
//
// Keys: Up 5, Down 24, PgUp 18, PgDn 3, Ctrl+PgUp 31, Ctrl+PgDn 30, Right 4 / Left 19 (8
// columns), End 6 / Home 1 (40 columns), Enter 13 (column 1), F5, Alt+F5, Alt+K, Alt+W, Alt+B,
// Esc. Lines are shown from column 1 to 712 (+79).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/screen.h"
#include "platform/keyboard.h"
#include "viewer/text_reader.h"
#include "viewer/viewer_session.h"

namespace rd {

class Context;

inline constexpr int kViewRows = 24;
inline constexpr int kMaxStartColumn = 712;

// The viewer's state while it runs on one file.
struct ViewerState {
  std::string file_name;
  std::unique_ptr<TextReader> reader;
  std::array<int64_t, kViewRows> TEX1{};    // offset of the line on each row
  std::array<std::string, kViewRows> TEX2;  // the lines' texts (empty past the end)
  int WYROWN = 1;                           // first column shown, 1-based
  int drawn_wyrown = 0;
  int64_t drawn_top = -1;
  bool first_draw = true;
  int KEYPRESS = 0;
  std::string copy_target;  // the name last typed at the copy prompt
};

// Entry point: the viewer on `file` (the first argument is unused), or "Brak pliku " and the
// name when the file does not exist. The screen area of the message window is put back. The
// printing and the calculator keep their choices in `session`. True.
bool VIEW_DRUK(Context& ctx, ViewerSession& session, std::string_view report_name,
               std::string_view file);

// Runs the viewer on `file` until Esc; nothing is shown when it cannot be opened.
void READTEXT(Context& ctx, ViewerSession& session, std::string_view file);

// Loads 24 lines from the reader's position into the state.
void FILL_ARRAY(ViewerState& v);
// Draws the rows when the start column or the top line changed (or at the first draw) and
// returns the key polled after the last row; otherwise polls once. 0 when no key.
int DISP_ARRAY(platform::Screen& screen, platform::Keyboard& keyboard, ViewerState& v);
// Handles one key; false when it is not one of the viewer's keys (the caller then waits for the
// next key instead of taking the one the redraw polled).
bool PROCESS_KEY(Context& ctx, ViewerSession& session, ViewerState& v, int key);

// Binds Alt+K to the calculator everywhere. The binding refers to `ctx` and `calculator`, which
// must outlive it (the link's viewer session does: it lasts the whole run).
void bind_calculator_key(Context& ctx, CalculatorState& calculator);

}  // namespace rd
