// Decimal: the exact decimal number every amount and quantity is held in.
//
// A value is a signed count of units of 10^-scale (value = units / 10^scale), the count a 128-bit
// integer. Sums, differences and products are exact; a quotient and a rounding name their
// decimals and round halves away from zero on the exact value, so 4.065 rounded to two decimals
// is 4.07 and 1.005 is 1.01, never the 4.06 or 1.00 a binary fraction would give. Values that
// compare equal may differ in scale (1.5 and 1.50): scale is only how many decimals are held.
//
// Invariant: 0 <= scale <= kMaxScale. An operation whose exact result cannot be held throws
// DecimalOverflow; the fields of the tables (at most 20 characters) and the sales file's numbers
// come nowhere near that, so it means an absurd value, and the callers that take outside numbers
// (the sales file) check first.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rd::platform {

class DecimalOverflow : public std::overflow_error {
 public:
  DecimalOverflow() : std::overflow_error("decimal overflow") {}
};

class Decimal {
 public:
  __extension__ typedef __int128 Units;
  static constexpr int kMaxScale = 30;

  constexpr Decimal() = default;
  // Whole numbers convert without a word; a binary fraction never does (see from_double).
  template <std::integral T>
  constexpr Decimal(T whole) : units_(static_cast<Units>(whole)) {}  // NOLINT: implicit
  Decimal(double) = delete;
  Decimal(float) = delete;

  // units / 10^scale; scale must lie in 0..kMaxScale.
  static Decimal from_units(Units units, int scale);
  // The whole text as a number: blanks around it, an optional sign, digits with at most one
  // decimal point (or comma), and an optional exponent (e or E, a sign, digits). Nothing for any
  // other text, for an empty one, and for a number that cannot be held exactly.
  static std::optional<Decimal> parse(std::string_view text);
  // The number a text starts with: leading blanks skipped, an optional sign, digits and at most
  // one decimal point; anything else ends it; 0 when there is none. "12.5kg" gives 12.5. Nothing
  // when the digits cannot be held exactly.
  static std::optional<Decimal> leading(std::string_view text);
  // The shortest decimal that reads back as the same double (0.1 gives 0.1, not
  // 0.1000000000000000055...): the number a person who wrote the double meant. Nothing for a
  // double that is not finite or too large or small to hold exactly.
  static std::optional<Decimal> from_double(double value);

  Units units() const { return units_; }
  int scale() const { return scale_; }
  int sign() const { return units_ < 0 ? -1 : (units_ > 0 ? 1 : 0); }
  bool is_zero() const { return units_ == 0; }

  // The nearest double (for key expressions, the calculator, memory files and printing).
  double to_double() const;
  // The whole part, cut towards zero (2.9 gives 2, -2.9 gives -2); throws when out of range.
  int64_t whole_part() const;

  // Rounded to `decimals` (0..kMaxScale) with halves away from zero: 2.345 gives 2.35, -2.345
  // gives -2.35, 9.995 gives 10.00. A value with no more decimals than that is unchanged.
  Decimal rounded(int decimals) const;
  // dividend / divisor rounded to `decimals` with halves away from zero, on the exact quotient; a
  // zero divisor gives 0 (the run time's answer to a division by zero).
  static Decimal divide(const Decimal& dividend, const Decimal& divisor, int decimals);
  // The value times 10^-places (a shift of the decimal point): 1250 and 2 give 12.50.
  Decimal shifted_right(int places) const;

  // The text of the value rounded to `decimals`: digits, a point and exactly `decimals`
  // decimals; "-" only when the rounded value is not zero. 1234.5 with 2 gives "1234.50".
  std::string fixed(int decimals) const;
  // The text of the value with the decimals it holds, trailing zeros dropped ("4.065", "12").
  std::string text() const;

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal operator-() const;
  Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
  Decimal& operator-=(const Decimal& b) { return *this = *this - b; }

  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  Units units_ = 0;
  int scale_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Decimal& value);

// Decimal literals in code and tests: 4.065_dec is exactly 4.065.
namespace decimal_literals {
Decimal operator""_dec(const char* text);
}  // namespace decimal_literals

}  // namespace rd::platform
