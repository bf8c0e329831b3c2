// Pictures of the widgets: upper-casing in CP852, accepted characters, shown texts and numbers.
#include "platform/console/picture.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/cp852.h"

namespace rd::platform {

namespace {

// Upper case of the Latin letters CP852 holds (Latin-1 and Latin Extended-A ranges).
char32_t unicode_upper(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  bool odd = (cp & 1) != 0;
  if (cp >= 0x100 && cp <= 0x137 && odd) return cp - 1;
  if (cp >= 0x139 && cp <= 0x148 && !odd) return cp - 1;
  if (cp >= 0x14A && cp <= 0x177 && odd) return cp - 1;
  if (cp >= 0x179 && cp <= 0x17E && !odd) return cp - 1;
  return cp;
}

std::array<unsigned char, 256> make_upper_table() {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
  for (int b = 'a'; b <= 'z'; ++b) table[b] = static_cast<unsigned char>(b - 0x20);
  for (int b = 0x80; b < 256; ++b) {
    char32_t upper = unicode_upper(unicode_of_cp852(static_cast<unsigned char>(b)));
    if (upper == unicode_of_cp852(static_cast<unsigned char>(b))) continue;
    for (int u = 0x80; u < 256; ++u) {
      if (unicode_of_cp852(static_cast<unsigned char>(u)) == upper) {
        table[b] = static_cast<unsigned char>(u);
        break;
      }
    }
  }
  return table;
}

// ASCII letters, and the CP852 bytes that stand for Latin letters with accents.
bool is_letter(unsigned char ch) {
  if (ch < 0x80) return std::isalpha(ch) != 0;
  char32_t cp = unicode_of_cp852(ch);
  return cp >= 0xC0 && cp <= 0x17F && cp != 0xD7 && cp != 0xF7;
}

}  // namespace

unsigned char cp852_upper(unsigned char ch) {
  static const std::array<unsigned char, 256> table = make_upper_table();
  return table[ch];
}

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
  if (digits == "-0") digits = "0";
  if (digits.size() > slots) digits.assign(slots, '*');
  digits.insert(0, slots - digits.size(), ' ');
  std::string out;
  size_t next = 0;
  for (char p : picture) out.push_back(is_template_char(p) ? digits[next++] : p);
  return out;
}

double number_from_text(std::string_view shown) {
  double n = 0;
  bool negative = false;
  for (char c : shown) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

}  // namespace rd::platform
