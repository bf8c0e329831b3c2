// The activity log: the last fifteen time-stamped messages on screen rows 6 to 20, written by the
// sales readout, the sales posting and the article upload. The message is taken from TTT; by
// convention it begins with one blank, so a line reads as the time, a blank and the text.
//
// A line never runs past the 80th column: the messages the program forms itself are made to fit
// the 72 columns after the time, and a longer one (a driver's error text) is shown shortened with
// "..." while the whole of it goes to the error log.
#pragma once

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

// Adds TTT, prefixed with the time of day (hh:mm:ss), to the log and redraws rows 6 to 22.
// Invariant: 0 <= LINIA <= 16; from the sixteenth message on, each message scrolls the list up by
// one and lands on row 20. A message longer than kActivityMessageWidth is shown shortened and
// written whole into the error log (not twice in a row).
bool WYSWIETL(Context& ctx);

// Sets TTT to `message` and adds it to the activity log.
void log_activity(Context& ctx, std::string_view message);

}  // namespace rd
