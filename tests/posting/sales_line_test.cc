// The sales-line syntax, NEWROUND and the amount picture (the number reading is the platform's
// leading-number rule, tested with the text helpers).
#include "posting/sales_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "posting/rounding.h"

namespace rd {
namespace {

struct LineCase {
  const char* line;
  bool taken;
  const char* code;
  double value, quantity;
};

TEST(SalesLine, SyntaxCases) {
  const std::string long_name(115, 'N');
  const std::string fits = "XX123;" + std::string(100, 'N') + ";1;2;";  // last ";" at char 107
  const std::string overlong = "XX123;" + long_name + ";1;2;";          // quantity ";" at char 124
  const std::string just_fits = "XX1;" + std::string(113, 'N') + ";1;2;";  // last ";" at 122
  const LineCase cases[] = {
      {"XX12345;BULKA;250;2000;", true, "12345        ", 2.50, 2.0},
      {"##12345;BULKA;250;2000;rest;more", true, "12345        ", 2.50, 2.0},
      {"XX12345;BULKA;250;2000", false, "", 0, 0},  // no ";" after the quantity
      {"XX12345;BULKA;250", false, "", 0, 0},
      {"XX12345", false, "", 0, 0},
      {"", false, "", 0, 0},
      {"X", false, "", 0, 0},
      {"XX;;;;", true, "             ", 0, 0},  // empty fields are fields
      {"XX1234567890123456;N;1999;6000;", true, "1234567890123456", 19.99, 6.0},  // not cut
      {"XX12345;B; 1250x;-1500;", true, "12345        ", 12.50, -1.5},
      {"XXA;B;abc;;", true, "A            ", 0, 0},  // no number reads as 0
      {"XXA;B;12.5;1.5;", true, "A            ", 0.125, 0.0015},
      {fits.c_str(), true, "123          ", 0.01, 0.002},
      {overlong.c_str(), false, "", 0, 0},
      {just_fits.c_str(), true, "1            ", 0.01, 0.002},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    auto sale = parse_sales_line(c.line);
    ASSERT_EQ(sale.has_value(), c.taken);
    if (!sale) continue;
    EXPECT_EQ(sale->code, c.code);
    EXPECT_DOUBLE_EQ(sale->value, c.value);
    EXPECT_DOUBLE_EQ(sale->quantity, c.quantity);
  }
}

TEST(Rounding, Newround) {
  const struct {
    double value;
    int decimals;
    double expected;
  } cases[] = {
      {2.345, 2, 2.35},  {-2.345, 2, -2.34}, {2.469, 2, 2.47}, {-0.005, 2, 0},
      {1.7017, 2, 1.70}, {7.3983, 2, 7.40},  {2.5, 0, 3},      {1.23456, 4, 1.2346},
  };
  for (const auto& c : cases) {
    double r = NEWROUND(c.value, c.decimals);
    EXPECT_DOUBLE_EQ(r, c.expected) << c.value;
    EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero for " << c.value;
  }
}

TEST(Rounding, AmountPicture) {
  const std::pair<double, const char*> cases[] = {
      {1234.5, "1 234.50"}, {9.1, "9.10"},       {0, "0.00"},     {999999999.99, "999 999 999.99"},
      {1000, "1 000.00"},   {-12.345, "-12.35"}, {0.004, "0.00"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(amount_text(value), text) << value;
}

}  // namespace
}  // namespace rd
