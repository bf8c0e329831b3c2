// What the console does when its window changes size. Below 80 x 25 the screen cannot be shown:
// the console says so instead of drawing. Otherwise, after any change of size since the screen
// was last drawn (also one that ended at the size drawn for), the whole screen is drawn anew:
// the terminal may have cut, wrapped or scrolled what it showed.
#pragma once

#include <string>
#include <vector>

#include "platform/console/screen.h"

namespace rd::platform {

class WindowSize {
 public:
  enum class Action {
    kSayTooSmall,  // show too_small_lines() instead of the screen
    kRedraw,       // draw the whole screen again
  };
  // The window has changed size one or more times since the last look and is now `rows` x
  // `cols`.
  Action changed(int rows, int cols);
  // While true, nothing of the screen is drawn.
  bool too_small() const { return too_small_; }

 private:
  bool too_small_ = false;
};

// The lines that say the window is too small (UTF-8), each cut to `cols` characters and no more
// than `rows` of them.
std::vector<std::string> too_small_lines(int rows, int cols);

}  // namespace rd::platform
