// Rounding of money amounts and the amount picture of the closing message.
#pragma once

#include <string>

namespace rd {

// `value` + 0.00000001, rounded to `decimals` with halves away from zero. The small addition lifts
// a value whose binary form lies just below a half (2.345) up to it; negative exact halves move
// towards zero (-2.345 gives -2.34). Never returns a negative zero.
double NEWROUND(double value, int decimals);

// An amount in the picture "999 999 999.99", trimmed: 1234.5 gives "1 234.50". Halves away from
// zero. An amount too wide for the picture is shown with all its digits rather than cut.
std::string amount_text(double value);

}  // namespace rd
