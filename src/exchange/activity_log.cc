// The activity log on rows 6 to 20.
#include "exchange/activity_log.h"

#include <string>

#include "core/error_note.h"
#include "platform/clock.h"
#include "platform/cp852.h"

namespace rd {

// Keeps a scrolling message list in TEKST and paints it on the screen. add() puts the message in
// TTT, and WYSWIETL() stamps it, stores it at the place LINIA gives and has redraw() paint the
// rows. An overlong message goes whole to the error log before shortened() trims it for its row.
std::string shortened(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);
  const size_t room = width - 3;
  size_t cut = room;
  // Whole words when a word ends late enough; otherwise as many characters as fit.
  const size_t blank = text.substr(0, room + 1).find_last_of(' ');
  // With width 72, room is 69 and a blank counts from index 46; the search includes index 69, so a
  // word that exactly fills the room stays whole.
  if (blank != std::string_view::npos && blank >= room * 2 / 3) cut = blank;
  std::string out(text.substr(0, cut));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "...";
}

void clear_status_row(platform::Screen& screen) {
  screen.clear(kStatusRow, 0, kStatusRow, platform::kCols - 1);
  screen.flush();
}

// WYSWIETL, "show": adds the message to the activity log and redraws it.
bool ActivityLog::WYSWIETL() {
  Routine routine(ctx_, "WYSWIETL");
  ctx_.screen.clear(kActivityTopRow, 0, kStatusRow, platform::kCols - 1);
  // Stops at 16, one past the last index of TEKST; that value selects the scrolling branch below.
  if (LINIA < kActivityLines + 1) ++LINIA;
  std::string message = TTT;
  if (message.size() > kActivityMessageWidth) {
    const size_t start = message.find_first_not_of(' ');
    append_error_note(ctx_.fs, ctx_.clock, cp852("Pełny komunikat"),
                      start == std::string::npos ? "" : message.substr(start),
                      NoteRepeat::kNotTwiceInARow);
    message = shortened(message, kActivityMessageWidth);
  }
  std::string line = platform::time_of_day_text(ctx_.clock.seconds()) + message;
  if (LINIA <= kActivityLines) {
    TEKST[LINIA] = std::move(line);
  } else {
    for (int i = 1; i < kActivityLines; ++i) TEKST[i] = std::move(TEKST[i + 1]);
    TEKST[kActivityLines] = std::move(line);
  }
  redraw();
  return true;
}

void ActivityLog::redraw() {
  ctx_.screen.clear(kActivityTopRow, 0, kActivityTopRow + kActivityLines - 1, platform::kCols - 1);
  for (int i = 1; i <= kActivityLines; ++i) {
    if (!TEKST[i].empty()) ctx_.screen.say(kActivityTopRow + i - 1, 0, TEKST[i]);
  }
}

void ActivityLog::add(std::string_view message) {
  TTT = std::string(message);
  WYSWIETL();
}

}  // namespace rd
