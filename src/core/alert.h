// An alert of the printing routines: the message window with the text, left until a key.
#pragma once

#include <string_view>

#include "platform/console/screen.h"
#include "platform/file_error.h"
#include "platform/keyboard.h"

namespace rd {

// Shows `text` in the message window and waits for a key; the screen is put back after it.
void show_alert(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text);

// The same for a file that could not be made: `text` followed by " - " and the reason `why`
// (when known) on the window's row, cut to the window when it does not fit, and the file's `path`
// under it (its end, when it is longer than the window).
void show_alert(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text,
                std::string_view path, const platform::FileError& why);

}  // namespace rd
