// The alert: the lasting message window, a key, the screen put back.
#include "core/alert.h"

#include "core/context.h"
#include "core/message_window.h"

namespace rd {

void show_alert(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text) {
  platform::SavedArea saved = screen.save(15, 30, 20, 72);
  _OKNO_(screen, text, "");
  keyboard.wait_key();
  screen.restore(saved);
  screen.flush();
}

}  // namespace rd
