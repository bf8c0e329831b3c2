// NEWROUND and the amount picture.
#include "posting/rounding.h"

#include <cmath>
#include <cstdio>

namespace rd {

// NEWROUND, "new rounding": rounds halves away from zero.
double NEWROUND(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  double r = std::round((value + 0.00000001) * scale) / scale;
  return r == 0 ? 0.0 : r;
}

std::string amount_text(double value) {
  double cents = std::round(std::fabs(value) * 100);
  bool negative = value < 0 && cents > 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::floor(cents / 100));
  std::string digits = buf;
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  std::snprintf(buf, sizeof buf, ".%02d", static_cast<int>(std::fmod(cents, 100)));
  return (negative ? "-" : "") + grouped + buf;
}

}  // namespace rd
