// An alert of the printing routines: the message window with the text, left until a key.
#pragma once

#include <string_view>

#include "platform/console/screen.h"
#include "platform/keyboard.h"

namespace rd {

// Shows `text` in the message window and waits for a key; the screen is put back after it.
void show_alert(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text);

}  // namespace rd
