// The message window: a framed one-line message in the lower middle of the screen that every
// routine uses to tell the operator what it does or what went wrong, and MONITOR, which picks the
// normal or the highlighted colour pair for the register list rows.
//
// Geometry (rows and columns from 0):
//   frame   double-line box, corners at rows 15/19 and columns 30/72, black on white (0/7)
//   inside  rows 16-18, columns 31-71 (41 columns), cleared white on black before the frame
//   text    row 17, bright white on black, from column 31 + (41 - length) / 2 (truncated toward
//           zero, so a text longer than 41 starts left of column 31 and runs over the frame)
//   saved   rows 15-20, columns 30-72 (one-second form only)
#pragma once

#include <string_view>

#include "platform/console/screen.h"
#include "platform/keyboard.h"

namespace rd {

// The one-second form: shows `text`, waits at most one second for a key (a key ends the wait and
// is consumed: it becomes the last key read and is lost to the rest of the program), then puts
// the screen area, colours and cursor back. Always true.
bool _OKNO_(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text);

// The lasting form: shows `text` and returns at once, leaving the window on screen. The second
// argument is accepted and not read (callers pass "..", "...", "" and others). Always true.
bool _OKNO_(platform::Screen& screen, std::string_view text, std::string_view mark);

// The lasting form with a second line under the text (row 18), centred like it; either line
// longer than the 41 columns inside the frame is cut there.
void okno_two_lines(platform::Screen& screen, std::string_view text, std::string_view second);

// Sets the normal colour pair (W,W+ on a colour console, U,U+ on a monochrome one). Always true.
bool MONITOR(platform::Screen& screen);
// Sets the highlight pair (N/W on a colour console, U+ on a monochrome one); the argument is not
// read. Always true.
bool MONITOR(platform::Screen& screen, bool highlight);

// The columns inside the frame: a text of at most this many characters stays within it.
inline constexpr int kOknoWidth = 41;

// Column at which the message window writes a text of `length` characters.
int okno_text_column(int length);

}  // namespace rd
