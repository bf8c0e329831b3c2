// The syntax of one line of the sales file written by the register driver:
//
//   OFFSET  SIZE  DESCRIPTION
//   0       2     any two characters (not examined)
//   2       ...   code ";" name ";" value ";" quantity ";" anything
//
// Only the 120 characters from offset 2 on are examined; the four fields and the ";" after each
// must lie within them. The value is in hundredths and the quantity in thousandths of the unit,
// each read as a number (leading blanks, an optional sign, digits, an optional point and digits;
// anything else ends the number; no number reads as 0).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/decimal.h"

namespace rd {

inline constexpr size_t kSalesLineExamined = 120;
inline constexpr size_t kArticleCodeWidth = 13;

struct SalesLine {
  std::string code;            // field 1 as written, blank-filled to 13 characters (never cut)
  platform::Decimal value;     // gross value of the line: field 3 / 100, exact
  platform::Decimal quantity;  // field 4 / 1000, exact
  bool numbers_held = true;    // false: field 3 or 4 has more digits than a number can hold
};

// The sale a line holds; nothing for a line missing any of the four ";" (such lines are passed
// over without a word) and for an empty line. A value or quantity with more digits than a
// number holds leaves numbers_held false (the line is refused, never posted with a cut number).
std::optional<SalesLine> parse_sales_line(std::string_view line);

// Whether `line`, a line parse_sales_line cannot read, still looks like a sale: it has the first
// three ";" of one after its two tag characters (anywhere in the line), but its fourth ";" lies
// past character 122 or is missing. Such a line is named as unreadable, never passed over; a line
// with fewer ";" is no sale.
bool unreadable_sales_line(std::string_view line);

// Why `line` (unreadable_sales_line) cannot be read, for the error log.
std::string unreadable_reason(std::string_view line);

}  // namespace rd
