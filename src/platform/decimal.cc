// Exact decimal arithmetic on a 128-bit count of units of 10^-scale.
#include "platform/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace rd::platform {
namespace {

using Units = Decimal::Units;
// The size of a count without its sign: every count has one, the most negative included.
__extension__ typedef unsigned __int128 Magnitude;

// The most negative count, the one whose negation cannot be held.
constexpr Units kMinUnits = -((((Units{1} << 126) - 1) << 1) + 1) - 1;

// 10^0 .. 10^38: every power a 128-bit count can hold.
constexpr int kMaxPower = 38;
constexpr std::array<Units, kMaxPower + 1> make_powers() {
  std::array<Units, kMaxPower + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kMaxPower; ++i)
    p[static_cast<size_t>(i)] = p[static_cast<size_t>(i - 1)] * 10;
  return p;
}
constexpr std::array<Units, kMaxPower + 1> kPowers = make_powers();

Units power_of_ten(int n) {
  if (n < 0 || n > kMaxPower) throw DecimalOverflow();
  return kPowers[static_cast<size_t>(n)];
}

Units checked_mul(Units a, Units b) {
  Units r;
  if (__builtin_mul_overflow(a, b, &r)) throw DecimalOverflow();
  return r;
}

Units checked_add(Units a, Units b) {
  Units r;
  if (__builtin_add_overflow(a, b, &r)) throw DecimalOverflow();
  return r;
}

Magnitude magnitude(Units u) { return u < 0 ? Magnitude{0} - Magnitude(u) : Magnitude(u); }

// The count of the given size and sign; throws when it cannot be held.
Units signed_units(Magnitude m, bool negative) {
  if (m > magnitude(kMinUnits) || (!negative && m == magnitude(kMinUnits))) throw DecimalOverflow();
  return static_cast<Units>(negative ? Magnitude{0} - m : m);
}

// a / b rounded to a whole number, halves away from zero (b > 0).
Units divide_rounded(Units a, Units b) {
  Units q = a / b, r = a % b;
  if (r != 0 && magnitude(r) >= magnitude(b) - magnitude(r)) q += a < 0 ? -1 : 1;
  return q;
}

// The units of `d` at the larger scale `scale` (exact).
Units units_at(const Decimal& d, int scale) {
  return checked_mul(d.units(), power_of_ten(scale - d.scale()));
}

// Digits of a non-negative count, at least `min_digits` of them (zeros in front).
std::string digits_of(Magnitude u, int min_digits) {
  char buf[48];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u != 0);
  while (n < min_digits) buf[n++] = '0';
  return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

// Collects digits into a count while the exact value can be held; false once it cannot.
struct DigitCollector {
  Units units = 0;
  int scale = 0;
  bool fraction = false;
  bool add(char c) {
    if (fraction && scale == Decimal::kMaxScale) return c == '0';  // trailing zeros change nothing
    Units r;
    if (__builtin_mul_overflow(units, Units{10}, &r) ||
        __builtin_add_overflow(r, Units{c - '0'}, &r)) {
      return false;
    }
    units = r;
    if (fraction) ++scale;
    return true;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Decimal Decimal::from_units(Units units, int scale) {
  if (scale < 0 || scale > kMaxScale) throw DecimalOverflow();
  Decimal d;
  d.units_ = units;
  d.scale_ = scale;
  return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  text = text.substr(b, e - b);
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  DigitCollector collector;
  bool any_digit = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      any_digit = true;
      if (!collector.add(c)) return std::nullopt;
    } else if ((c == '.' || c == ',') && !point) {
      point = collector.fraction = true;
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && is_digit(text[i]); ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 2 * kMaxPower) return std::nullopt;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  Units units = negative ? -collector.units : collector.units;
  int scale = collector.scale - exponent;
  try {
    if (scale < 0) {
      units = checked_mul(units, power_of_ten(-scale));
      scale = 0;
    }
    while (scale > kMaxScale && units % 10 == 0) {
      units /= 10;
      --scale;
    }
    if (scale > kMaxScale) return std::nullopt;
  } catch (const DecimalOverflow&) {
    return std::nullopt;
  }
  return from_units(units, scale);
}

std::optional<Decimal> Decimal::leading(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  DigitCollector collector;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      if (!collector.add(c)) return std::nullopt;
    } else if (c == '.' && !collector.fraction) {
      collector.fraction = true;
    } else {
      break;
    }
  }
  return from_units(negative ? -collector.units : collector.units, collector.scale);
}

std::optional<Decimal> Decimal::from_double(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return parse(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
}

double Decimal::to_double() const {
  // The count and its exponent as text, read back by the correctly rounding reader.
  std::string text = units_ < 0 ? "-" : "";
  text += digits_of(magnitude(units_), 1);
  text += "e-" + std::to_string(scale_);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

int64_t Decimal::whole_part() const {
  const Units whole = units_ / power_of_ten(scale_);
  if (whole > INT64_MAX || whole < INT64_MIN) throw DecimalOverflow();
  return static_cast<int64_t>(whole);
}

Decimal Decimal::rounded(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (scale_ <= decimals) return *this;
  return from_units(divide_rounded(units_, power_of_ten(scale_ - decimals)), decimals);
}

// The count of the quotient is |dividend.units| * 10^e / |divisor.units|, e = divisor.scale +
// decimals - dividend.scale. It is found by long division, a digit at a time, so no step holds
// more than the quotient: 10^e times the dividend can be far beyond 128 bits when the quotient is
// not (25000.00 divided by a value of 30 decimals).
Decimal Decimal::divide(const Decimal& dividend, const Decimal& divisor, int decimals) {
  if (divisor.units_ == 0) return Decimal();
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxScale) throw DecimalOverflow();
  const Magnitude b = magnitude(divisor.units_);
  Magnitude q = magnitude(dividend.units_) / b, r = magnitude(dividend.units_) % b;
  const int e = divisor.scale_ + decimals - dividend.scale_;
  bool round_up;
  if (e < 0) {
    // Digits of q are dropped: they alone decide, as r / b adds less than one to them.
    const Magnitude p = static_cast<Magnitude>(power_of_ten(-e));
    round_up = q % p >= p / 2;
    q /= p;
  } else {
    for (int i = 0; i < e; ++i) {
      // The next digit is 10r / b (r < b), found by adding r ten times and taking b away whenever
      // the sum reaches it, so nothing exceeds 2b, which an unsigned count holds.
      Magnitude digit = 0, rest = 0;
      for (int k = 0; k < 10; ++k) {
        rest += r;
        if (rest >= b) {
          rest -= b;
          ++digit;
        }
      }
      if (__builtin_mul_overflow(q, Magnitude{10}, &q) || __builtin_add_overflow(q, digit, &q))
        throw DecimalOverflow();
      r = rest;
    }
    round_up = r >= b - r;
  }
  if (round_up && __builtin_add_overflow(q, Magnitude{1}, &q)) throw DecimalOverflow();
  return from_units(signed_units(q, (dividend.units_ < 0) != (divisor.units_ < 0)), decimals);
}

Decimal Decimal::shifted_right(int places) const {
  if (places <= 0) return from_units(checked_mul(units_, power_of_ten(-places)), scale_);
  Units units = units_;
  int scale = scale_ + places;
  while (scale > kMaxScale && units % 10 == 0) {
    units /= 10;
    --scale;
  }
  return from_units(units, scale);
}

std::string Decimal::fixed(int decimals) const {
  if (decimals < 0) decimals = 0;
  const Decimal r = rounded(decimals);  // r.scale_ <= decimals
  const std::string digits = digits_of(magnitude(r.units_), r.scale_ + 1);
  const size_t whole_digits = digits.size() - static_cast<size_t>(r.scale_);
  std::string out = r.units_ < 0 ? "-" : "";
  out += digits.substr(0, whole_digits);
  if (decimals > 0) {
    out += "." + digits.substr(whole_digits);
    out.append(static_cast<size_t>(decimals - r.scale_), '0');
  }
  return out;
}

std::string Decimal::text() const {
  Units units = units_;
  int scale = scale_;
  while (scale > 0 && units % 10 == 0) {
    units /= 10;
    --scale;
  }
  return from_units(units, scale).fixed(scale);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  return Decimal::from_units(checked_add(units_at(a, scale), units_at(b, scale)), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  Units units;
  if (__builtin_sub_overflow(units_at(a, scale), units_at(b, scale), &units))
    throw DecimalOverflow();
  return Decimal::from_units(units, scale);
}

Decimal Decimal::operator-() const {
  if (units_ == kMinUnits) throw DecimalOverflow();  // the one count without a negative
  return from_units(-units_, scale_);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  Units units = checked_mul(a.units_, b.units_);
  int scale = a.scale_ + b.scale_;
  while (scale > Decimal::kMaxScale && units % 10 == 0) {
    units /= 10;
    --scale;
  }
  if (scale > Decimal::kMaxScale) {
    // More decimals than a count holds: only a product of two values of 16 decimals or more
    // comes here; its decimals beyond the last one held are rounded.
    units = divide_rounded(units, power_of_ten(scale - Decimal::kMaxScale));
    scale = Decimal::kMaxScale;
  }
  return Decimal::from_units(units, scale);
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  if (a.scale_ == b.scale_) return a.units_ <=> b.units_;
  const bool a_finer = a.scale_ > b.scale_;
  const Decimal& coarse = a_finer ? b : a;
  const Decimal& fine = a_finer ? a : b;
  Units scaled;
  if (__builtin_mul_overflow(coarse.units_, power_of_ten(fine.scale_ - coarse.scale_), &scaled)) {
    // The coarse value is beyond every count at the finer scale: its sign decides.
    const std::strong_ordering coarse_vs_fine =
        coarse.units_ < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return a_finer ? 0 <=> coarse_vs_fine : coarse_vs_fine;
  }
  return a_finer ? fine.units_ <=> scaled : scaled <=> fine.units_;
}

std::ostream& operator<<(std::ostream& out, const Decimal& value) { return out << value.text(); }

namespace decimal_literals {
Decimal operator""_dec(const char* text) {
  std::optional<Decimal> d = Decimal::parse(text);
  if (!d) throw DecimalOverflow();
  return *d;
}
}  // namespace decimal_literals

}  // namespace rd::platform
