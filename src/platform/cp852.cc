// The CP852 code page as one table: the Unicode code point of each byte from 0x80 to 0xFF.
#include "platform/cp852.h"

#include <array>

namespace rd::platform {
namespace {

// Indexed by byte minus 0x80, so the order of the entries is the mapping: 0x88 reads entry 8,
// 0x0142. Both directions of the conversion and both case tables rest on it, so a changed entry
// alters them all.
constexpr char32_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, 0x0142, 0x00EB, 0x0150, 0x0151,
    0x00EE, 0x0179, 0x00C4, 0x0106, 0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x0104, 0x0105, 0x017D, 0x017E, 0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A, 0x015E, 0x2563, 0x2551, 0x2557,
    0x255D, 0x017B, 0x017C, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x0111, 0x0110, 0x010E, 0x00CB,
    0x010F, 0x0147, 0x00CD, 0x00CE, 0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161, 0x0154, 0x00DA, 0x0155, 0x0170,
    0x00FD, 0x00DD, 0x0163, 0x00B4, 0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// Has no four-byte form: it holds for code points up to 0xFFFF, and the largest in the table is
// 0x25A0. For example 0x0142 becomes C5 82, and 0x2500 becomes E2 94 80.
void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t unicode_of_cp852(unsigned char byte) {
  return byte < 0x80 ? byte : kHighHalf[byte - 0x80];
}

// Searches the table backwards, up to 128 steps for each character outside ASCII. A result of '?'
// may also be a real question mark, so callers cannot tell a miss from it.
char cp852_of_unicode(char32_t code_point) {
  if (code_point < 0x80) return static_cast<char>(code_point);
  for (int b = 0; b < 128; ++b) {
    if (kHighHalf[b] == code_point) return static_cast<char>(0x80 + b);
  }
  return '?';
}

namespace {

// Lower-case partner of one byte, worked out from the code points: Latin-1 capitals lie 0x20
// below their small letters, Latin Extended-A pairs are neighbours (capital first, with the
// parity of the pair's start).
unsigned char lower_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 'a');
  if (c < 0x80) return c;
  char32_t u = unicode_of_cp852(c);
  char32_t l = u;
  // 0xD7 is the multiplication sign; without the exception it would turn into the division sign
  // 0xF7, which the table also holds.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) {
    l = u + 0x20;
  } else if ((u >= 0x100 && u < 0x138) || (u >= 0x14A && u < 0x178)) {
    // Capitals are even in these ranges and odd in the next ones: 0x0104 gives 0x0105, but 0x0141
    // gives 0x0142.
    if (u % 2 == 0) l = u + 1;
  } else if ((u >= 0x139 && u < 0x149) || (u >= 0x179 && u < 0x17F)) {
    if (u % 2 == 1) l = u + 1;
  }
  if (l == u) return c;
  // Back from code point to byte: 0x9D is 0x0141, its partner 0x0142 is found at 0x88. A partner
  // the code page lacks leaves the byte as it is, where cp852_of_unicode would give '?'.
  for (int b = 0x80; b < 0x100; ++b) {
    if (unicode_of_cp852(static_cast<unsigned char>(b)) == l) return static_cast<unsigned char>(b);
  }
  return c;
}

// Holds the answers of lower_of for all 256 bytes, so the search through the code page runs once
// per byte value and not once per character.
struct LowerTable {
  unsigned char of[256];
  LowerTable() {
    for (int b = 0; b < 256; ++b) of[b] = lower_of(static_cast<unsigned char>(b));
  }
};

}  // namespace

unsigned char cp852_lower(unsigned char byte) {
  static const LowerTable table;
  return table.of[byte];
}

namespace {

// Upper case of the Latin letters CP852 holds (Latin-1 and Latin Extended-A ranges).
char32_t unicode_upper(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  // 0xF7 is the division sign, not a letter. 0xFF stays out of the range because its capital does
  // not lie 0x20 below it.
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
  // Starts with each byte mapped to itself, so whatever finds no capital below stays unchanged.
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

}  // namespace

unsigned char cp852_upper(unsigned char ch) {
  // Built on the first call and kept; later calls are a single lookup.
  static const std::array<unsigned char, 256> table = make_upper_table();
  return table[ch];
}

std::string cp852_lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(static_cast<char>(cp852_lower(c)));
  return out;
}

std::string utf8_from_cp852(std::string_view text) {
  std::string out;
  // Only a lower bound: a byte from 0x80 up grows to two or three bytes.
  out.reserve(text.size());
  for (unsigned char c : text) put_utf8(out, unicode_of_cp852(c));
  return out;
}

std::string cp852(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Each pass takes at least one byte and adds exactly one, so the loop ends and the result is
  // never longer than the input.
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // C5 82 gives (5 << 6) | 2 = 0x0142, which becomes byte 0x88.
      cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F), n = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), n = 3;
    } else {
      // Four-byte characters, stray continuation bytes and sequences cut off by the end of the
      // text land here. The continuation bytes that follow are skipped too, so F0 9F 98 80 yields
      // one '?' and not four.
      cp = '?', n = 1;
      while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    }
    i += n;
    out += cp852_of_unicode(cp);
  }
  return out;
}

}  // namespace rd::platform
