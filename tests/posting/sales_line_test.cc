// The sales-line syntax, NEWROUND and the amount picture (the number reading is the platform's
// leading-number rule, tested with the text helpers).
#include "posting/sales_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "posting/rounding.h"

using namespace rd::platform::decimal_literals;

namespace rd {
namespace {

struct LineCase {
  const char* line;
  bool taken;
  const char* code;
  platform::Decimal value, quantity;
  bool unreadable = false;  // not taken, but the first three ";" of a sale are there
};

TEST(SalesLine, SyntaxCases) {
  const std::string long_name(115, 'N');
  const std::string fits = "XX123;" + std::string(100, 'N') + ";1;2;";  // last ";" at char 107
  const std::string overlong = "XX123;" + long_name + ";1;2;";          // quantity ";" at char 124
  const std::string just_fits = "XX1;" + std::string(113, 'N') + ";1;2;";  // last ";" at 122
  const LineCase cases[] = {
      {"XX12345;BULKA;250;2000;", true, "12345        ", 2.50_dec, 2.0_dec},
      {"##12345;BULKA;250;2000;rest;more", true, "12345        ", 2.50_dec, 2.0_dec},
      {"XX12345;BULKA;250;2000", false, "", 0, 0, true},  // no ";" after the quantity
      {"XX12345;BULKA;250", false, "", 0, 0},
      {"XX12345", false, "", 0, 0},
      {"", false, "", 0, 0},
      {"X", false, "", 0, 0},
      {"XX;;;;", true, "             ", 0, 0},  // empty fields are fields
      {"XX1234567890123456;N;1999;6000;", true, "1234567890123456", 19.99_dec, 6.0_dec},  // not cut
      {"XX12345;B; 1250x;-1500;", true, "12345        ", 12.50_dec, -1.5_dec},
      {"XXA;B;abc;;", true, "A            ", 0, 0},  // no number reads as 0
      {"XXA;B;12.5_dec;1.5_dec;", true, "A            ", 0.125_dec, 0.0015_dec},
      {fits.c_str(), true, "123          ", 0.01_dec, 0.002_dec},
      {overlong.c_str(), false, "", 0, 0, true},
      {";;;A;B", false, "", 0, 0},  // the tag characters' ";" are none of the fields
      {just_fits.c_str(), true, "1            ", 0.01_dec, 0.002_dec},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    auto sale = parse_sales_line(c.line);
    ASSERT_EQ(sale.has_value(), c.taken);
    EXPECT_EQ(unreadable_sales_line(c.line), c.unreadable);
    if (!sale) continue;
    EXPECT_EQ(sale->code, c.code);
    EXPECT_EQ(sale->value, c.value);
    EXPECT_EQ(sale->quantity, c.quantity);
  }
}

TEST(Rounding, Newround) {
  const struct {
    platform::Decimal value;
    int decimals;
    platform::Decimal expected;
  } cases[] = {
      {2.345_dec, 2, 2.35_dec},
      {-2.345_dec, 2, -2.34_dec},
      {2.469_dec, 2, 2.47_dec},
      {-0.005_dec, 2, 0},
      {1.7017_dec, 2, 1.70_dec},
      {7.3983_dec, 2, 7.40_dec},
      {2.5_dec, 0, 3},
      {1.23456_dec, 4, 1.2346_dec},
      // Halves only in decimal: a binary fraction holds each of them just below the half.
      {4.065_dec, 2, 4.07_dec},
      {0.215_dec, 2, 0.22_dec},
      {1.005_dec, 2, 1.01_dec},
      {2.675_dec, 2, 2.68_dec},
      {9.995_dec, 2, 10},
      {-2.675_dec, 2, -2.67_dec},
  };
  for (const auto& c : cases) {
    const platform::Decimal r = NEWROUND(c.value, c.decimals);
    EXPECT_EQ(r, c.expected) << c.value;
    EXPECT_EQ(r.fixed(c.decimals), c.expected.fixed(c.decimals)) << "sign of " << c.value;
  }
}

TEST(Rounding, AmountPicture) {
  const std::pair<platform::Decimal, const char*> cases[] = {
      {1234.5_dec, "1 234.50"},
      {9.1_dec, "9.10"},
      {0, "0.00"},
      {999999999.99_dec, "999 999 999.99"},
      {1000, "1 000.00"},
      {-12.345_dec, "-12.35"},
      {0.004_dec, "0.00"},
      {-0.004_dec, "0.00"},
      {4.065_dec, "4.07"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(amount_text(value), text) << value;
}

}  // namespace
}  // namespace rd
