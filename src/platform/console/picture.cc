// Pictures of the widgets: accepted characters, shown texts and numbers.
#include "platform/console/picture.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/cp852.h"

namespace rd::platform {

namespace {

// ASCII letters, and the CP852 bytes that stand for Latin letters with accents.
bool is_letter(unsigned char ch) {
  if (ch < 0x80) return std::isalpha(ch) != 0;
  char32_t cp = unicode_of_cp852(ch);
  // The range covers the accented Latin letters; 0xD7 and 0xF7 inside it are the multiplication
  // and division signs. Box-drawing characters lie far above it.
  return cp >= 0xC0 && cp <= 0x17F && cp != 0xD7 && cp != 0xF7;
}

}  // namespace

bool is_template_char(char c) {
  switch (c) {
    case '!':
    case 'X':
    case 'x':
    case '9':
    case 'A':
    case 'a':
    case 'N':
    case 'n':
    case '#':
      return true;
    default:
      return false;
  }
}

bool accept_char(char picture_char, unsigned char typed, unsigned char* stored) {
  // Control characters are refused whatever the picture says. On every refusal *stored is left
  // untouched, so use it only after true.
  if (typed < 0x20 || typed == 0x7F) return false;
  unsigned char out = typed;
  switch (picture_char) {
    case '!':
      out = cp852_upper(typed);
      break;
    case 'X':
    case 'x':
      break;
    case '9':
      if (!std::isdigit(typed)) return false;
      break;
    case '#':
      if (!std::isdigit(typed) && typed != ' ' && typed != '-' && typed != '+' && typed != '.')
        return false;
      break;
    case 'A':
    case 'a':
      if (!is_letter(typed)) return false;
      break;
    case 'N':
    case 'n':
      if (!is_letter(typed) && !std::isdigit(typed)) return false;
      break;
    default:
      return false;
  }
  *stored = out;
  return true;
}

std::string picture_text(std::string_view picture, std::string_view value) {
  std::string out;
  size_t next = 0;
  for (char p : picture) {
    if (!is_template_char(p)) {
      // A literal uses up no character of the value: "1234" through "99/99" shows as "12/34".
      out.push_back(p);
      continue;
    }
    unsigned char ch = next < value.size() ? static_cast<unsigned char>(value[next]) : ' ';
    ++next;
    if (p == '!') ch = cp852_upper(ch);
    out.push_back(static_cast<char>(ch));
  }
  return out;
}

std::string picture_number(std::string_view picture, double value) {
  size_t slots = 0;
  for (char p : picture) slots += is_template_char(p) ? 1 : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::round(value));
  std::string digits = buf;
  // Rounding -0.4 gives negative zero, which prints as "-0".
  if (digits == "-0") digits = "0";
  // This must come before the padding, or the unsigned subtraction below would wrap around. 1234
  // in "999" becomes "***".
  if (digits.size() > slots) digits.assign(slots, '*');
  digits.insert(0, slots - digits.size(), ' ');
  std::string out;
  size_t next = 0;
  // digits is now exactly as long as the number of template positions, so next stays in range. 42
  // through "999" gives " 42".
  for (char p : picture) out.push_back(is_template_char(p) ? digits[next++] : p);
  return out;
}

double number_from_text(std::string_view shown) {
  double n = 0;
  bool negative = false;
  for (char c : shown) {
    // The sign is applied at the end, so blanks between it and the digits do no harm. A field full
    // of asterisks reads as 0.
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

}  // namespace rd::platform
