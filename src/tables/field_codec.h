// Field values <-> the bytes stored in a record (C, N, D, L), and decimal rounding.
#pragma once

#include <string>
#include <string_view>

#include "tables/table.h"
#include "tables/value.h"

namespace rd::tables {

// The stored text of a number in a field of `length` with `decimals`: the exact value rounded to
// the decimals with halves away from zero (4.065 with 2 gives "4.07"), right-aligned,
// blank-filled, "-" only when the rounded value is not zero. When it does not fit, `length` times
// '*' and *fits = false.
std::string format_number(const platform::Decimal& value, int length, int decimals, bool* fits);

// Reads a stored field. N: the exact decimal of its text; blank or unreadable text is 0 (a text
// with a decimal comma is read as with a point); D: blanks or a bad date are 0 (empty);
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
