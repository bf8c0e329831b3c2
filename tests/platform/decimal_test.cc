// The exact decimal type: rounding halves away from zero on the decimal value, division, reading
// numbers from text, comparison across scales, doubles in and out, and overflow.
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

namespace rd::platform {
namespace {

using namespace decimal_literals;
using Units = Decimal::Units;

// The largest and smallest count a value holds.
const Units kMaxUnits = (((Units{1} << 126) - 1) << 1) + 1;
// The negative side reaches one further than the positive, -2^127 against 2^127 - 1. It is derived
// from kMaxUnits because 2^127 itself does not fit the signed type; for the same reason the line
// above builds its value as 2 * (2^126 - 1) + 1.
const Units kMinUnits = -kMaxUnits - 1;

// The text of a read number, or "nothing" when none was read.
std::string shown(const std::optional<Decimal>& value) { return value ? value->text() : "nothing"; }

// Text that does not parse is recorded as a failure and read as zero, so the remaining cases of a
// table still run and the message names the bad text.
Decimal number(const char* text) {
  const std::optional<Decimal> d = Decimal::parse(text);
  if (!d) ADD_FAILURE() << "not a number: " << text;
  return d.value_or(Decimal());
}

// Each case is a half in decimal that a binary fraction would miss, a half either way of a half,
// or a carry into the next whole digit; fixed() prints what rounded() gives.
TEST(Decimal, RoundsHalvesAwayFromZero) {
  // As a double 2.675 lies slightly below its decimal value and would round to 2.67; the decimal
  // must give 2.68. The sign does not outlive a result of zero: -0.004 prints as 0.00, while
  // -0.005 is a half and moves away to -0.01.
  const struct {
    const char* value;
    int decimals;
    const char* rounded;
  } cases[] = {
      {"2.345", 2, "2.35"},
      {"2.3449999", 2, "2.34"},
      {"-2.345", 2, "-2.35"},
      {"-2.3449999", 2, "-2.34"},
      {"0.215", 2, "0.22"},
      {"0.465", 2, "0.47"},
      {"4.065", 2, "4.07"},
      {"1.005", 2, "1.01"},
      {"2.675", 2, "2.68"},
      {"-1.005", 2, "-1.01"},
      {"9.995", 2, "10.00"},
      {"-9.995", 2, "-10.00"},
      {"99999999999.995", 2, "100000000000.00"},
      {"-0.004", 2, "0.00"},
      {"-0.005", 2, "-0.01"},
      {"0.5", 0, "1"},
      {"-0.5", 0, "-1"},
      {"2.4999", 0, "2"},
      {"-0.4", 0, "0"},
      {"1.23445", 4, "1.2345"},
      {"-1.2344499", 4, "-1.2344"},
      {"3.14159265358979323846", 4, "3.1416"},
      {"0.000000000000000000000000000005", 29, "0.00000000000000000000000000001"},
      {"1.5", 4, "1.5000"},
      {"12", 2, "12.00"},
      {"0", 2, "0.00"},
  };
  for (const auto& c : cases) {
    const Decimal value = number(c.value);
    // Equality ignores scale, so this checks the value alone. The text check after it is what
    // proves the padding: 1.5 to four decimals must print 1.5000.
    EXPECT_EQ(value.rounded(c.decimals), number(c.rounded)) << c.value << " to " << c.decimals;
    EXPECT_EQ(value.fixed(c.decimals), c.rounded) << c.value << " to " << c.decimals;
  }
  // Every count prints in full, the most negative too, with zeros for decimals it does not hold.
  EXPECT_EQ(Decimal::from_units(kMinUnits, 0).fixed(2),
            "-170141183460469231731687303715884105728.00");
  // The largest count has 39 digits. At scale 30 nine of them stand before the point, and asking
  // for 32 decimals appends two zeros to the text without scaling the count, which would overflow.
  EXPECT_EQ(Decimal::from_units(kMaxUnits, Decimal::kMaxScale).fixed(32),
            "170141183.46046923173168730371588410572700");
}

TEST(Decimal, TextHoldsTheDigitsWithoutTrailingZeros) {
  const std::pair<const char*, const char*> cases[] = {
      {"4.065", "4.065"}, {"1.500", "1.5"}, {"-0.50", "-0.5"},         {"12.00", "12"},
      {"-0.000", "0"},    {"007", "7"},     {"1e-10", "0.0000000001"},
  };
  for (auto [in, text] : cases) {
    const Decimal value = number(in);
    EXPECT_EQ(value.text(), text) << in;
    // The failure messages in these tests stream decimals directly, so the stream form has to
    // agree with text().
    std::ostringstream out;
    out << value;
    EXPECT_EQ(out.str(), value.text()) << in;
  }
}

// The quotient is rounded once, from its exact value: 0.1249999 / 1 to two decimals is 0.12, where
// going through 0.125 first would give 0.13. Halves move away from zero whichever operand carries
// the sign. A zero divisor gives 0 and does not throw, so a caller who must tell the two apart has
// to test the divisor.
TEST(Decimal, DividesRoundingTheExactQuotient) {
  const struct {
    const char* dividend;
    const char* divisor;
    int decimals;
    const char* quotient;
  } cases[] = {
      {"19.99", "6", 4, "3.3317"},
      {"1", "8", 2, "0.13"},  // exactly a half at the last decimal
      {"-1", "8", 2, "-0.13"},
      {"1", "-8", 2, "-0.13"},
      {"-1", "-8", 2, "0.13"},
      {"2", "3", 2, "0.67"},
      {"-2", "3", 2, "-0.67"},
      {"1", "3", 0, "0"},
      {"10", "0.25", 2, "40.00"},  // the divisor has more decimals than the dividend
      {"1.5", "0.003", 0, "500"},
      {"0.125", "1", 2, "0.13"},  // the dividend has more decimals than the quotient
      {"-0.125", "1", 2, "-0.13"},
      {"0.1249999", "1", 2, "0.12"},
      {"25000.00", "0.333333333333333333333333333333", 4, "75000.0000"},
      {"5", "0", 2, "0"},
      {"-5", "0.000", 2, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal::divide(number(c.dividend), number(c.divisor), c.decimals),
              number(c.quotient))
        << c.dividend << " / " << c.divisor << " to " << c.decimals;
  }
  // 19.99 * 23 is exactly 459.77, and 459.77 / 123 is 3.73796..., so the only rounding happens in
  // the division. fixed(4) keeps the last zero of 3.7380, which equality with 3.738 cannot show.
  const Decimal vat_share = Decimal::divide(19.99_dec * 23, 123, 4);
  EXPECT_EQ(vat_share.fixed(4), "3.7380");
  EXPECT_EQ(vat_share, 3.738_dec);
}

// Either a point or a comma may mark the decimals, but only once, and an exponent needs digits. A
// number that cannot be held exactly gives nothing instead of a rounded value: a nonzero 31st
// decimal is refused, and so is 1e39, since the largest count is about 1.7e38.
TEST(Decimal, ParsesTheWholeText) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.5", "12.5"},
      {"  -3.25  ", "-3.25"},
      {"+7", "7"},
      {"1,5", "1.5"},
      {"-0,25", "-0.25"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1.5e3", "1500"},
      {"1.5E-2", "0.015"},
      {"-2e+2", "-200"},
      {"1e-30", "0.000000000000000000000000000001"},
      {"170141183460469231731687303715884105727", "170141183460469231731687303715884105727"},
      {"1.5000000000000000000000000000000000000000", "1.5"},  // zeros beyond the last decimal held
      {"", "nothing"},
      {"   ", "nothing"},
      {"abc", "nothing"},
      {"-", "nothing"},
      {".", "nothing"},
      {"1.2.3", "nothing"},
      {"1,2.3", "nothing"},
      {"12.5kg", "nothing"},
      {"1 2", "nothing"},
      {"--1", "nothing"},
      {"1e", "nothing"},
      {"1e+", "nothing"},
      {"e5", "nothing"},
      {"1e5x", "nothing"},
      {"170141183460469231731687303715884105728", "nothing"},
      {"-170141183460469231731687303715884105729", "nothing"},
      {"1e39", "nothing"},
      {"1e400", "nothing"},
      {"1e-31", "nothing"},
      {"0.0000000000000000000000000000001", "nothing"},
      {"0.1000000000000000000000000000001", "nothing"},
  };
  for (auto [text, expected] : cases) {
    EXPECT_EQ(shown(Decimal::parse(text)), expected) << '"' << text << '"';
  }
}

// Unlike parse(), this stops at the first character that cannot continue the number, and neither a
// comma nor an exponent continues it: "1,5" and "1e5" both give 1. Text without leading digits
// gives 0, so "ZW" cannot be told from "0". Nothing is returned only when digits were read but
// their value cannot be held.
TEST(Decimal, LeadingNumberOfAText) {
  const std::pair<const char*, const char*> cases[] = {
      {"12.5kg", "12.5"},
      {"  -3", "-3"},
      {"+.5", "0.5"},
      {"  8 ", "8"},
      {"-0.50x", "-0.5"},
      {"1,5", "1"},
      {"1.2.3", "1.2"},
      {"1e5", "1"},
      {"x1", "0"},
      {"ZW", "0"},
      {"", "0"},
      {"-", "0"},
      {"-.", "0"},
      {"5.", "5"},
      {"1 2", "1"},
      {" 8", "8"},  // VAT-rate codes of the stock table
      {"23", "23"},
      {"2.50000000000000000000000000000000000 PLN", "2.5"},
      {"999999999999999999999999999999999999999", "nothing"},
      {"0.1000000000000000000000000000001", "nothing"},
  };
  for (auto [text, expected] : cases) {
    EXPECT_EQ(shown(Decimal::leading(text)), expected) << '"' << text << '"';
  }
}

// The extremes are about 1.7e38 and 1e-30. Bringing both to 30 decimals would need a count near
// 1.7e68, far beyond Units, so the comparison must not depend on scaling up within that type.
TEST(Decimal, ComparesAcrossScales) {
  const Decimal tiny = Decimal::from_units(1, Decimal::kMaxScale);
  const Decimal huge = Decimal::from_units(kMaxUnits, 0);
  const struct {
    Decimal a, b;
    std::strong_ordering order;
  } cases[] = {
      {1.5_dec, 1.50_dec, std::strong_ordering::equal},
      {Decimal(3), 3.000_dec, std::strong_ordering::equal},
      {Decimal(), number("-0.000"), std::strong_ordering::equal},
      {number("-1.5"), number("-1.49"), std::strong_ordering::less},
      {Decimal(-2), Decimal(-10), std::strong_ordering::greater},
      {0.1_dec, 0.10000000000000000000000000001_dec, std::strong_ordering::less},
      {huge, tiny, std::strong_ordering::greater},
      {-huge, tiny, std::strong_ordering::less},
      {huge, -tiny, std::strong_ordering::greater},
      {-huge, -tiny, std::strong_ordering::less},
      {Decimal(1), tiny, std::strong_ordering::greater},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a <=> c.b, c.order) << c.a << " <=> " << c.b;
    // Comparing 0 with an ordering turns it round, less into greater, and leaves equal alone, so
    // each case is also checked with its operands swapped.
    EXPECT_EQ(c.b <=> c.a, 0 <=> c.order) << c.b << " <=> " << c.a;
    EXPECT_EQ(c.a == c.b, c.order == std::strong_ordering::equal) << c.a << " == " << c.b;
  }
}

TEST(Decimal, SumsDifferencesAndProductsAreExact) {
  EXPECT_EQ(0.1_dec + 0.2_dec, 0.3_dec);
  EXPECT_EQ(0.3_dec - 0.1_dec, 0.2_dec);
  EXPECT_EQ(1.10_dec * 1.10_dec, 1.21_dec);
  EXPECT_EQ(-19.99_dec * 3, -59.97_dec);
  EXPECT_EQ(-(-2.5_dec), 2.5_dec);
  Decimal total;
  // Ten additions of 0.1 in doubles end just short of 1; here the sum must be exactly 1.
  for (int i = 0; i < 10; ++i) total += 0.1_dec;
  EXPECT_EQ(total, Decimal(1));
  total -= 0.01_dec;
  EXPECT_EQ(total.text(), "0.99");
  // Beyond the last decimal held a product is rounded.
  EXPECT_EQ(0.0000000000000001_dec * 0.0000000000000005_dec, Decimal());
  // 1e-16 times 5e-15 is 5e-31, exactly half of the last place 1e-30, so it rounds up to one unit.
  // The product before it, 5e-32, is a twentieth of that place and becomes zero.
  EXPECT_EQ(0.0000000000000001_dec * 0.000000000000005_dec,
            Decimal::from_units(1, Decimal::kMaxScale));
}

TEST(Decimal, ShiftsTheDecimalPoint) {
  EXPECT_EQ(Decimal(1250).shifted_right(2), 12.5_dec);
  EXPECT_EQ(Decimal(1250).shifted_right(2).fixed(2), "12.50");
  EXPECT_EQ(Decimal(-5).shifted_right(3), -0.005_dec);
  // A negative shift moves the point the other way, multiplying by 100 here.
  EXPECT_EQ((12.5_dec).shifted_right(-2), Decimal(1250));
  // A scale of 35 is beyond the limit of 30, yet the result 1e-29 can be held because the zeros of
  // 1000000 cancel the excess.
  EXPECT_EQ(Decimal(1000000).shifted_right(35), Decimal::from_units(1, 29));
}

// A double comes in as the shortest decimal that reads back as it, so it keeps its own digits:
// 4.0649999999999995 is the double just below the one 4.065 reads as, and rounds down. A double
// that is not finite, or that no count holds, gives nothing.
TEST(Decimal, DoublesInAndOut) {
  EXPECT_EQ(Decimal::from_double(0.1), 0.1_dec);
  // The scale shows that 0.1 arrives with one decimal, not with the long binary expansion of the
  // double.
  EXPECT_EQ(Decimal::from_double(0.1)->scale(), 1);
  EXPECT_EQ(Decimal::from_double(0.1 + 0.2), 0.30000000000000004_dec);
  EXPECT_EQ(Decimal::from_double(4.065)->rounded(2), 4.07_dec);
  const Decimal below = Decimal::from_double(4.0649999999999995).value();
  EXPECT_NE(below, 4.065_dec);
  EXPECT_EQ(below, 4.0649999999999995_dec);
  EXPECT_EQ(below.rounded(2), 4.06_dec);
  EXPECT_EQ(Decimal::from_double(-1e20), -100000000000000000000_dec);
  EXPECT_EQ(Decimal::from_double(std::nan("")), std::nullopt);
  EXPECT_EQ(Decimal::from_double(1e300), std::nullopt);  // beyond every count
  EXPECT_EQ(Decimal::from_double(1e-40), std::nullopt);  // beyond the last decimal held
  // Exact equality is intended in these checks: a conversion that landed on a neighbouring double
  // would fail.
  EXPECT_EQ((0.1_dec).to_double(), 0.1);
  EXPECT_EQ((4.065_dec).to_double(), 4.065);
  EXPECT_EQ((-1234.5678_dec).to_double(), -1234.5678);
  EXPECT_EQ(Decimal::from_units(1, Decimal::kMaxScale).to_double(), 1e-30);
}

// The fraction is dropped before the range is checked, so 9223372036854775807.9 still fits
// int64_t, while the next whole number throws.
TEST(Decimal, WholePartCutsTowardsZero) {
  const std::pair<const char*, int64_t> cases[] = {
      {"2.9", 2},
      {"-2.9", -2},
      {"0.999", 0},
      {"-0.5", 0},
      {"7", 7},
      {"9223372036854775807.9", INT64_MAX},
      {"-9223372036854775808.9", INT64_MIN},
  };
  for (auto [text, whole] : cases) EXPECT_EQ(number(text).whole_part(), whole) << text;
  EXPECT_THROW(number("9223372036854775808").whole_part(), DecimalOverflow);
  EXPECT_THROW(number("-9223372036854775809").whole_part(), DecimalOverflow);
}

TEST(Decimal, ResultsThatCannotBeHeldThrow) {
  const Decimal max = Decimal::from_units(kMaxUnits, 0);
  const Decimal min = Decimal::from_units(kMinUnits, 0);
  EXPECT_THROW(max + 1, DecimalOverflow);
  EXPECT_THROW(min - 1, DecimalOverflow);
  EXPECT_THROW(-min, DecimalOverflow);
  EXPECT_THROW(1e20_dec * 1e19_dec, DecimalOverflow);
  // A sum is never rounded to make it fit, unlike a product with too many decimals: 1e10 at scale
  // 30 needs a count of 1e40.
  EXPECT_THROW(1e10_dec + Decimal::from_units(1, Decimal::kMaxScale), DecimalOverflow);
  EXPECT_THROW(Decimal::divide(1e37_dec, 0.01_dec, 2), DecimalOverflow);
  EXPECT_THROW(Decimal::from_units(1, Decimal::kMaxScale + 1), DecimalOverflow);
  // Dividing the minimum by -1 would give 2^127, one more than the largest count.
  EXPECT_THROW(Decimal::divide(min, -1, 0), DecimalOverflow);
  EXPECT_EQ(Decimal::divide(min, 1, 0), min);
  EXPECT_EQ(max - max, Decimal());
  EXPECT_EQ(min + max, Decimal(-1));
  // The result fits although -min alone throws, so subtraction cannot be done by negating the
  // right side and adding.
  EXPECT_EQ(Decimal(-1) - min, max);
}

}  // namespace
}  // namespace rd::platform
