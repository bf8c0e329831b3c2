// The alert: the lasting message window, a key, the screen put back.
#include "core/alert.h"

#include <string>

#include "core/context.h"
#include "core/message_window.h"

namespace rd {

namespace {

// Waits for a key over the window already drawn, then puts back `saved`.
void wait_and_restore(platform::Screen& screen, platform::Keyboard& keyboard,
                      const platform::SavedArea& saved) {
  keyboard.wait_key();
  screen.restore(saved);
  screen.flush();
}

// `text` as it fits the window: whole, or "..." and its end.
std::string end_of(std::string_view text) {
  const size_t width = kOknoWidth;
  if (text.size() <= width) return std::string(text);
  return "..." + std::string(text.substr(text.size() - (width - 3)));
}

}  // namespace

void show_alert(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text) {
  platform::SavedArea saved = screen.save(15, 30, 20, 72);
  _OKNO_(screen, text, "");
  wait_and_restore(screen, keyboard, saved);
}

void show_alert(platform::Screen& screen, platform::Keyboard& keyboard, std::string_view text,
                std::string_view path, const platform::FileError& why) {
  platform::SavedArea saved = screen.save(15, 30, 20, 72);
  std::string first = platform::with_file_error(text, why);
  if (first.size() > static_cast<size_t>(kOknoWidth))
    first = first.substr(0, kOknoWidth - 3) + "...";
  okno_two_lines(screen, first, end_of(path));
  wait_and_restore(screen, keyboard, saved);
}

}  // namespace rd
