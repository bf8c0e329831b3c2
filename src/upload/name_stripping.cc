// Folding of national letters and filtering of article names.
#include "upload/name_stripping.h"

#include <array>

#include "wholesale/file_names.h"

namespace rd {
namespace {

// For each byte: the letter it is replaced by, the byte itself when kept, or 0 when dropped.
constexpr std::array<char, 256> make_name_table() {
  std::array<char, 256> table{};
  constexpr std::string_view kKept = "1234567890QWERTYUIOPASDFGHJKLZXCVBNM.,-+*();:/<>$%! ";
  for (char c : kKept) table[static_cast<unsigned char>(c)] = c;
  struct Fold {
    std::string_view bytes;
    char letter;
  };
  constexpr Fold kFolds[] = {
      {"\xA4\xA5", 'A'},         {"\x86\x8D\x8F\x95", 'C'},
      {"\x90\x91\xA8\xA9", 'E'}, {"\x88\x92\x9C\x9D", 'L'},
      {"\xE3\xE4", 'N'},         {"\xA2\xA3\xE0", 'O'},
      {"\x97\x98\x9E", 'S'},     {"\xA0\xA1\xA6\xA7\xAB\xBD\xBE", 'Z'},
  };
  for (const Fold& fold : kFolds) {
    for (char b : fold.bytes) table[static_cast<unsigned char>(b)] = fold.letter;
  }
  return table;
}

constexpr std::array<char, 256> kNameTable = make_name_table();

}  // namespace

std::string strip_national_letters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (char kept = kNameTable[c]) out += kept;
  }
  return out;
}

bool keep_national_letters(platform::FileSystem& fs) { return FILE_X(fs, "DAJ.PL"); }

// USUN_PL_TARNIK, "remove the Polish letters": an article name as the register may show it.
std::string USUN_PL_TARNIK(platform::FileSystem& fs, std::string_view text) {
  if (keep_national_letters(fs)) return std::string(text);
  return strip_national_letters(text);
}

// USUN_ZNAKI, "remove the characters": the text without ";" and "^".
std::string USUN_ZNAKI(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ';' && c != '^') out += c;
  }
  return out;
}

}  // namespace rd
