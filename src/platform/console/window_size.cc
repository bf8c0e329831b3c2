// The console's answer to a change of its window's size.
#include "platform/console/window_size.h"

#include "platform/console/terminal.h"

namespace rd::platform {

namespace {

// The first `n` characters of a UTF-8 text (never half a character).
std::string first_chars(const std::string& text, int n) {
  size_t i = 0;
  for (int count = 0; i < text.size(); ++count) {
    if (count == n) break;
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

}  // namespace

std::string terminal_size_message(int rows, int cols) {
  if (rows >= kRows && cols >= kCols) return {};
  return "Okno terminala ma " + std::to_string(cols) + " x " + std::to_string(rows) +
         " znaków; program potrzebuje co najmniej 80 x 25.\n"
         "The terminal is " +
         std::to_string(cols) + " x " + std::to_string(rows) +
         " characters; this program needs at least 80 x 25. Enlarge the window and start again.\n";
}

WindowSize::Action WindowSize::changed(int rows, int cols) {
  too_small_ = rows < kRows || cols < kCols;
  // Even a size equal to the one drawn for may hide a shrink and a grow that both came since:
  // the terminal may have cut or wrapped the screen meanwhile, so it is drawn whole again.
  return too_small_ ? Action::kSayTooSmall : Action::kRedraw;
}

std::vector<std::string> too_small_lines(int rows, int cols) {
  const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
  const std::vector<std::string> all = {
      "Okno jest za małe: " + size + ".",
      "Potrzeba co najmniej 80 x 25.",
      "The window is too small: " + size + ".",
      "It needs at least 80 x 25.",
  };
  std::vector<std::string> lines;
  for (const std::string& line : all) {
    if (static_cast<int>(lines.size()) >= rows) break;
    lines.push_back(first_chars(line, cols));
  }
  return lines;
}

}  // namespace rd::platform
