// Parsing one line of the sales file.
#include "posting/sales_line.h"

#include <cstdlib>

namespace rd {

double leading_number_of(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], digits = true;
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') number += text[i++], digits = true;
  }
  if (!digits) return 0;
  return std::strtod(number.c_str(), nullptr);
}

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
  sale.value = leading_number_of(fields[2]) / 100;
  sale.quantity = leading_number_of(fields[3]) / 1000;
  return sale;
}

}  // namespace rd
