// Field values <-> the bytes stored in a record (C, N, D, L), and decimal rounding.
#pragma once

#include <string>
#include <string_view>

#include "tables/table.h"
#include "tables/value.h"

namespace rd::tables {

// The number as decimal text with exactly `decimals` decimals, rounded half away from zero on its
// shortest decimal form (so 1.005 gives "1.01", as a person reading the number expects). "-" only
// when the rounded value is not zero.
std::string fixed_decimal(double value, int decimals);

// The stored text of a number in a field of `length` with `decimals`: right-aligned, blank-filled.
// When it does not fit, `length` times '*' and *fits = false.
std::string format_number(double value, int length, int decimals, bool* fits);

// Reads a stored field. N: blank or unreadable text is 0; D: blanks or a bad date are 0 (empty);
// L: T, t, Y, y are true; other types give their bytes as a character value.
Value decode_field(const FieldDef& field, std::string_view stored);

enum class EncodeResult { Ok, TypeMismatch, TooWide };
// The bytes to store for `value` (exactly field.length bytes). TooWide leaves the '*' fill in
// *out; TypeMismatch leaves *out unchanged.
EncodeResult encode_field(const FieldDef& field, const Value& value, std::string* out);

// YYYYMMDD of a Julian day, 8 blanks for 0; and back (0 for blanks or a bad date).
std::string date_text(int64_t julian);
int64_t julian_of_text(std::string_view yyyymmdd);

}  // namespace rd::tables
