// Parsing one line of the sales file.
#include "posting/sales_line.h"

#include <algorithm>

#include "platform/cp852.h"

namespace rd {

// Cuts a sales line at each semicolon in turn to get four fields, then scales the last two as
// numbers. For a line that does not split, the other two functions count semicolons over its whole
// length, to tell a damaged sale from a line to ignore and to word the reason.
std::optional<SalesLine> parse_sales_line(std::string_view line) {
  // The length test comes first because substr throws when its start lies past the end.
  std::string_view rest = line.size() > 2 ? line.substr(2, kSalesLineExamined) : std::string_view();
  std::string_view fields[4];
  for (auto& field : fields) {
    size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    field = rest.substr(0, semicolon);
    rest.remove_prefix(semicolon + 1);
  }
  SalesLine sale;
  sale.code = std::string(fields[0]);
  if (sale.code.size() < kArticleCodeWidth) sale.code.resize(kArticleCodeWidth, ' ');
  const std::optional<platform::Decimal> hundredths = platform::Decimal::leading(fields[2]);
  const std::optional<platform::Decimal> thousandths = platform::Decimal::leading(fields[3]);
  sale.numbers_held = hundredths && thousandths;
  try {
    if (sale.numbers_held) {
      // For example, 1250 becomes 12.50 here, and a quantity of 1500 becomes 1.500 below.
      sale.value = hundredths->shifted_right(2);
      sale.quantity = thousandths->shifted_right(3);
    }
  } catch (const platform::DecimalOverflow&) {
    sale.numbers_held = false;  // decimals beyond the last one a number holds
  }
  return sale;
}

namespace {

// The ";" of `line` after its two tag characters.
size_t semicolons_after_tag(std::string_view line) {
  return line.size() > 2 ? static_cast<size_t>(std::count(line.begin() + 2, line.end(), ';')) : 0;
}

}  // namespace

bool unreadable_sales_line(std::string_view line) {
  return semicolons_after_tag(line) >= 3 && !parse_sales_line(line);
}

std::string unreadable_reason(std::string_view line) {
  // Relies on the parse having failed: a fourth semicolon, if present, must then lie beyond the
  // examined part.
  return semicolons_after_tag(line) >= 4 ? cp852("pola sprzedaży poza znakami 3-122 wiersza")
                                         : cp852("brak czwartego średnika");
}

}  // namespace rd
