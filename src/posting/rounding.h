// Rounding of money amounts and the amount picture of the closing message.
#pragma once

#include <string>

#include "platform/decimal.h"

namespace rd {

// `value` + 0.00000001, rounded to `decimals` with halves away from zero, on the exact decimal:
// 2.345 gives 2.35, 2.469 gives 2.47; a negative exact half moves towards zero (-2.345 gives
// -2.34, -0.005 gives 0).
platform::Decimal NEWROUND(const platform::Decimal& value, int decimals);

// An amount in the picture "999 999 999.99", trimmed: 1234.5 gives "1 234.50". Halves away from
// zero. An amount too wide for the picture is shown with all its digits rather than cut.
std::string amount_text(const platform::Decimal& value);

}  // namespace rd
