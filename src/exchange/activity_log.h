// The activity log: the last fifteen time-stamped messages on screen rows 6 to 20, written by the
// sales readout and the sales posting. The message is taken from TTT; by convention it begins with
// one blank, so a line reads as the time, a blank and the text.
#pragma once

#include <string_view>

#include "app/context.h"

namespace rd {

inline constexpr int kActivityTopRow = 6;  // TEKST[1] is shown here
inline constexpr int kActivityLines = 15;  // TEKST[1] .. TEKST[15]
inline constexpr int kStatusRow = 22;      // cleared with the log

// Adds TTT, prefixed with the time of day (hh:mm:ss), to the log and redraws rows 6 to 22.
// Invariant: 0 <= LINIA <= 16; from the sixteenth message on, each message scrolls the list up by
// one and lands on row 20. A line longer than the screen is cut at the right edge.
bool WYSWIETL(Context& ctx);

// Sets TTT to `message` and adds it to the activity log.
void log_activity(Context& ctx, std::string_view message);

}  // namespace rd
