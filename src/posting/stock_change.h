// The stock change of one sold quantity: the fields of the stock record a sale changes and their
// new values, computed from the record as it stands. The posting makes it right after a line is
// written; a change kept aside because the record was held (deferred_stock.h) is made with the
// same rule at a later cycle.
#pragma once

#include <cstdint>

#include "platform/decimal.h"
#include "tables/table.h"

namespace rd {

// The changes, in the order they are made, of selling `q` from the current record of `stock`
// for a document dated `document_date` (Julian day): ILOSC - q, B_R_I + q, B_R_I_SD + q when the
// field exists, and with the fields DATA_PZ, ILOSC_SD and ILOSC_PZ present and DATA_PZ empty or
// not after the document date: DATA_PZ and ILOSC_SD reset for a record never received, ILOSC_SD
// + q (0 past 99999999), DATA_SD the document date. A name may come twice (ILOSC_SD reset, then
// counted): the last value is the one that stands.
tables::Table::FieldValues stock_decrease(tables::Table& stock, const platform::Decimal& q,
                                          int64_t document_date);

}  // namespace rd
