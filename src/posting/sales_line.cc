// Parsing one line of the sales file.
#include "posting/sales_line.h"

namespace rd {

std::optional<SalesLine> parse_sales_line(std::string_view line) {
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
      sale.value = hundredths->shifted_right(2);
      sale.quantity = thousandths->shifted_right(3);
    }
  } catch (const platform::DecimalOverflow&) {
    sale.numbers_held = false;  // decimals beyond the last one a number holds
  }
  return sale;
}

}  // namespace rd
