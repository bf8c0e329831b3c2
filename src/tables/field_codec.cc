// Field values <-> stored bytes, and decimal rounding half away from zero.
#include "tables/field_codec.h"

#include <cstdio>

#include "platform/clock.h"

namespace rd::tables {

std::string format_number(const platform::Decimal& value, int length, int decimals, bool* fits) {
  std::string text = value.fixed(decimals);
  // The sign and the point take room too: -12.5 with 2 decimals is "-12.50", which just fills a
  // field of 6 and becomes five '*' in a field of 5.
  if (text.size() > static_cast<size_t>(length)) {
    *fits = false;
    return std::string(static_cast<size_t>(length), '*');
  }
  *fits = true;
  return std::string(static_cast<size_t>(length) - text.size(), ' ') + text;
}

std::string date_text(int64_t julian) {
  if (julian <= 0) return std::string(8, ' ');
  int y, m, d;
  platform::ymd_from_julian(julian, &y, &m, &d);
  // A year outside 0..9999 has no plain four-digit form, so it gives the same blanks as an empty
  // date.
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return std::string(buf, 8);
}

int64_t julian_of_text(std::string_view s) {
  // Bytes after the eighth are ignored, so a longer field still gives its date.
  if (s.size() < 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[static_cast<size_t>(i)] < '0' || s[static_cast<size_t>(i)] > '9') return 0;
    v[i] = s[static_cast<size_t>(i)] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5];
  int d = v[6] * 10 + v[7];
  if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
  // The range test lets day 31 pass in every month. Converting to the Julian day and back shows
  // whether the calendar has the date, which also settles 29 February.
  int64_t j = platform::julian_from_ymd(y, m, d);
  int yy, mm, dd;
  platform::ymd_from_julian(j, &yy, &mm, &dd);
  if (yy != y || mm != m || dd != d) return 0;  // e.g. 31 April
  return j;
}

namespace {

platform::Decimal parse_number(std::string_view s) {
  return platform::Decimal::parse(s).value_or(platform::Decimal());
}

}  // namespace

Value decode_field(const FieldDef& field, std::string_view stored) {
  switch (field.type) {
    case 'N':
    case 'F':
      return Value::N(parse_number(stored), field.length, field.decimals);
    case 'D':
      return Value::D(julian_of_text(stored));
    case 'L': {
      // An empty view counts as blank and so decodes to false.
      char c = stored.empty() ? ' ' : stored[0];
      return Value::L(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    default:
      return Value::C(stored);
  }
}

EncodeResult encode_field(const FieldDef& field, const Value& value, std::string* out) {
  size_t length = static_cast<size_t>(field.length);
  switch (field.type) {
    case 'C':
    case 'M':
      // The type is checked before *out is touched, which is what leaves it unchanged on a
      // mismatch; the other cases keep the same order. Text longer than the field is cut and still
      // returns Ok.
      if (value.type != Value::Type::Character) return EncodeResult::TypeMismatch;
      *out = value.str.substr(0, length);
      out->resize(length, ' ');
      return EncodeResult::Ok;
    case 'N':
    case 'F': {
      if (value.type != Value::Type::Numeric) return EncodeResult::TypeMismatch;
      bool fits = false;
      *out = format_number(value.num, field.length, field.decimals, &fits);
      return fits ? EncodeResult::Ok : EncodeResult::TooWide;
    }
    case 'D':
      if (value.type != Value::Type::Date) return EncodeResult::TypeMismatch;
      *out = date_text(value.julian);
      // date_text gives 8 bytes; a field declared with another length gets them cut or padded, so
      // the record layout holds.
      out->resize(length, ' ');
      return EncodeResult::Ok;
    case 'L':
      if (value.type != Value::Type::Logical) return EncodeResult::TypeMismatch;
      *out = std::string(length, ' ');
      (*out)[0] = value.logical ? 'T' : 'F';
      return EncodeResult::Ok;
    default:
      return EncodeResult::TypeMismatch;
  }
}

}  // namespace rd::tables
