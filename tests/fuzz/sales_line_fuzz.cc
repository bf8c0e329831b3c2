// Fuzz target: the sales-line parser over arbitrary bytes. A taken line must have its four ";"
// within the examined stretch, a code of at least 13 characters that begins with the bytes
// before the first ";", and finite numbers; a line without four ";" in the stretch is never taken.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "posting/sales_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // bounded input: the parser looks at 122 bytes at most
  std::string_view line(reinterpret_cast<const char*>(data), size);
  auto sale = rd::parse_sales_line(line);
  std::string_view stretch = size > 2 ? line.substr(2, rd::kSalesLineExamined) : "";
  size_t semicolons = 0;
  for (char c : stretch) semicolons += c == ';';
  if (sale.has_value() != (semicolons >= 4)) std::abort();
  if (!sale) return 0;
  std::string_view field1 = stretch.substr(0, stretch.find(';'));
  if (sale->code.size() < rd::kArticleCodeWidth) std::abort();
  if (sale->code.compare(0, field1.size(), field1) != 0) std::abort();
  // The value and quantity are the exact decimals of their texts: their own text reads back as
  // them.
  if (sale->numbers_held &&
      (rd::platform::Decimal::parse(sale->value.text()) != sale->value ||
       rd::platform::Decimal::parse(sale->quantity.text()) != sale->quantity)) {
    std::abort();
  }
  (void)rd::platform::Decimal::leading(line);
  return 0;
}
