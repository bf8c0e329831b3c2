// The stock change of one sold quantity.
#include "posting/stock_change.h"

namespace rd {

using platform::Decimal;
using tables::Value;

tables::Table::FieldValues stock_decrease(tables::Table& stock, const Decimal& q,
                                          int64_t document_date) {
  // Each change computed from the record as it is before it (the sold quantity from the one
  // just reset, when it is reset).
  tables::Table::FieldValues changes = {{"ILOSC", Value::N(stock.get_number("ILOSC") - q)},
                                        {"B_R_I", Value::N(stock.get_number("B_R_I") + q)}};
  if (stock.has_field("B_R_I_SD")) {
    changes.emplace_back("B_R_I_SD", Value::N(stock.get_number("B_R_I_SD") + q));
  }
  if (stock.has_field("DATA_PZ") && stock.has_field("ILOSC_SD") && stock.has_field("ILOSC_PZ")) {
    const int64_t received = stock.get_date("DATA_PZ");
    if (received == 0 || received <= document_date) {
      Decimal sold = stock.get_number("ILOSC_SD");
      if (stock.get_number("ILOSC_PZ") <= 0 && received == 0) {
        changes.emplace_back("DATA_PZ", Value::D(document_date));
        changes.emplace_back("ILOSC_SD", Value::N(0));
        sold = Decimal();
      }
      changes.emplace_back("ILOSC_SD", Value::N(sold > 99999999 ? 0 : sold + q));
      if (stock.has_field("DATA_SD")) changes.emplace_back("DATA_SD", Value::D(document_date));
    }
  }
  return changes;
}

}  // namespace rd
