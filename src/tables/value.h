// A field or memory-variable value: character, numeric, date or logical.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/decimal.h"

namespace rd::tables {

struct Value {
  enum class Type : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

  Type type = Type::Character;
  std::string str;        // Character: the bytes (CP852), with their trailing blanks
  platform::Decimal num;  // Numeric: the exact decimal the field holds
  int width = 0;          // Numeric: display width (memory files; 0 = let the writer choose)
  int decimals = 0;       // Numeric: decimals
  int64_t julian = 0;     // Date: Julian day number, 0 = empty date
  bool logical = false;   // Logical

  static Value C(std::string_view s) {
    Value v;
    v.type = Type::Character;
    v.str = std::string(s);
    return v;
  }
  static Value N(platform::Decimal n, int width = 0, int decimals = 0) {
    Value v;
    v.type = Type::Numeric;
    v.num = n;
    v.width = width;
    v.decimals = decimals;
    return v;
  }
  static Value D(int64_t julian) {
    Value v;
    v.type = Type::Date;
    v.julian = julian;
    return v;
  }
  static Value L(bool b) {
    Value v;
    v.type = Type::Logical;
    v.logical = b;
    return v;
  }
  bool operator==(const Value&) const = default;
};

}  // namespace rd::tables
