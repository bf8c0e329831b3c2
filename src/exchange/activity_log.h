// The activity log: the last fifteen time-stamped messages on screen rows 6 to 20, written by the
// sales readout, the sales posting and the article upload. The message is taken from TTT; by
// convention it begins with one blank, so a line reads as the time, a blank and the text.
//
// A line never runs past the 80th column: the messages the program forms itself are made to fit
// the 72 columns after the time, and a longer one (a driver's error text) is shown shortened with
// "..." while the whole of it goes to the error log.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"

namespace rd {

inline constexpr int kActivityTopRow = 6;  // TEKST[1] is shown here
inline constexpr int kActivityLines = 15;  // TEKST[1] .. TEKST[15]
inline constexpr int kStatusRow = 22;      // the main screen's status row, cleared with the log
inline constexpr size_t kActivityTimeWidth = 8;  // "hh:mm:ss" before each message
inline constexpr size_t kActivityMessageWidth = platform::kCols - kActivityTimeWidth;  // 72

// `text` itself when it has at most `width` characters; otherwise its beginning followed by
// "...", `width` characters in all, cut after a whole word when a word ends in its last third.
// REQUIRES: width > 3.
std::string shortened(std::string_view text, size_t width);

// Clears the status row (columns 0-79) and shows it at once.
void clear_status_row(platform::Screen& screen);

// The log's lines and the screen rows they are shown on. The program holds one for its run; the
// main screen, the readout, the posting and the upload write into it.
class ActivityLog {
 public:
  // Draws on the context's screen, stamps lines with its clock, and writes a message too long for
  // its row into the context's error log.
  explicit ActivityLog(Context& ctx) : ctx_(ctx) {}
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // WYSWIETL ("show"): adds TTT, prefixed with the time of day (hh:mm:ss), to the log and redraws
  // rows 6 to 22.
  // Invariant: 0 <= LINIA <= 16; from the sixteenth message on, each message scrolls the list up
  // by one and lands on row 20. A message longer than kActivityMessageWidth is shown shortened and
  // written whole into the error log (not twice in a row).
  bool WYSWIETL();

  // Sets TTT to `message` and adds it to the log.
  void add(std::string_view message);

  // Draws the lines on rows 6 to 20 again (after a command put back the screen it had saved).
  void redraw();

  std::string TTT;                    // the message being added
  int LINIA = 0;                      // lines in use (at most 16: 16 means the list scrolls)
  std::array<std::string, 16> TEKST;  // the lines shown, TEKST[1] .. TEKST[15]

 private:
  Context& ctx_;
};

}  // namespace rd
