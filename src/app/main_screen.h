// The main screen: contact rows, title, separator or receive-only banner, activity log area,
// status row and key legend.
//
//   ROW    COLOUR   CONTENT
//   0, 1   default  about this program and where to get support (80 characters each)
//   3      W+/B     title, six blanks, credit ending in the version 2.1 (80 characters)
//   4      default  line of 0xC4; receive-only: R+/C, 28 blanks + "T Y L K O   O D B I Ó R "
//   6-20   default  activity log
//   22     default  status row
//   23     default  line of 0xC4
//   24     default  key legend (80 characters)
#pragma once

#include <string>

#include "platform/console/screen.h"

namespace rd {

// The texts of rows 0, 1, 3 and 24 (CP852, 80 characters each).
std::string main_screen_row(int row);

// Draws rows 0-4 (row 4 as the receive-only banner when `receive_only`), 23 and 24; leaves the
// activity log and the status row empty.
void draw_main_screen(platform::Screen& screen, bool receive_only);

}  // namespace rd
