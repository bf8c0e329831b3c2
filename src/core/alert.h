// An alert of the printing routines: the message window with the text, left until a key.
#pragma once

#include <string_view>

namespace rd {

class Context;

// Shows `text` in the message window and waits for a key; the screen is put back after it.
void show_alert(Context& ctx, std::string_view text);

}  // namespace rd
