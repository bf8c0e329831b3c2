// NEWROUND and the amount picture.
#include "posting/rounding.h"

namespace rd {

using platform::Decimal;

// NEWROUND, "new rounding": rounds halves away from zero after a lift of 0.00000001.
Decimal NEWROUND(const Decimal& value, int decimals) {
  static const Decimal kLift = Decimal::from_units(1, 8);
  return (value + kLift).rounded(decimals);
}

std::string amount_text(const Decimal& value) {
  const std::string fixed = value.fixed(2);  // "-1234.50"
  const bool negative = fixed[0] == '-';
  const std::string digits = fixed.substr(negative ? 1 : 0, fixed.size() - 3 - (negative ? 1 : 0));
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return (negative ? "-" : "") + grouped + fixed.substr(fixed.size() - 3);
}

}  // namespace rd
