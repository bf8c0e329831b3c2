// Field values <-> stored bytes, and decimal rounding half away from zero.
#include "tables/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace rd::tables {

std::string fixed_decimal(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string();
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string text(buf, res.ptr);
  size_t dot = text.find('.');
  std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
  std::string frac = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  bool round_up =
      frac.size() > static_cast<size_t>(decimals) && frac[static_cast<size_t>(decimals)] >= '5';
  frac.resize(static_cast<size_t>(decimals), '0');
  if (round_up) {
    std::string digits = whole + frac;
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[static_cast<size_t>(i)];
    }
    whole = digits.substr(0, digits.size() - frac.size());
    frac = digits.substr(digits.size() - frac.size());
  }
  bool zero = whole.find_first_not_of('0') == std::string::npos &&
              frac.find_first_not_of('0') == std::string::npos;
  std::string out = (value < 0 && !zero) ? "-" : "";
  out += whole;
  if (decimals > 0) out += "." + frac;
  return out;
}

std::string format_number(double value, int length, int decimals, bool* fits) {
  std::string text = fixed_decimal(value, decimals);
  if (text.empty() || text.size() > static_cast<size_t>(length)) {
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
  if (y < 0 || y > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return std::string(buf, 8);
}

int64_t julian_of_text(std::string_view s) {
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
  int64_t j = platform::julian_from_ymd(y, m, d);
  int yy, mm, dd;
  platform::ymd_from_julian(j, &yy, &mm, &dd);
  if (yy != y || mm != m || dd != d) return 0;  // e.g. 31 April
  return j;
}

namespace {

double parse_number(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  if (b == e) return 0;
  std::string_view text = s.substr(b, e - b);
  if (text[0] == '+') text.remove_prefix(1);
  std::string comma;  // a decimal comma, as some writers store it
  if (text.find(',') != std::string_view::npos) {
    comma.assign(text);
    for (char& c : comma) {
      if (c == ',') c = '.';
    }
    text = comma;
  }
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return 0;
  return v;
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
