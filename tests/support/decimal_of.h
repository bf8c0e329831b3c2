// Tests write amounts as double literals in their tables of cases; this takes such a literal as
// the decimal it was written as (the shortest decimal that reads back as the double: 3.2 is
// exactly 3.2), so fixtures state figures plainly while the program sees exact decimals.
#pragma once

#include "platform/decimal.h"

namespace rd::test {

inline platform::Decimal decimal_of(double written) {
  return platform::Decimal::from_double(written).value();
}

}  // namespace rd::test
