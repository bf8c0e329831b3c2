// Parsing one line of the sales file.
#include "posting/sales_line.h"

#include <cstdlib>

#include "platform/text.h"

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
  sale.value = platform::leading_number(fields[2]) / 100;
  sale.quantity = platform::leading_number(fields[3]) / 1000;
  return sale;
}

}  // namespace rd
