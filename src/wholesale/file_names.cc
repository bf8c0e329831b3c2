// STR2, FILE_X, USUN_SPACJE.
#include "wholesale/file_names.h"

#include <cmath>

namespace rd {

// STR2, "string of 2": a number as two digits with a leading zero.
std::string STR2(double n) {
  const long long v = std::llround(n);
  if (v < 0) return std::to_string(v);
  if (v == 0 || v > 99) return "00";
  std::string s = std::to_string(v);
  return s.size() == 1 ? "0" + s : s;
}

bool FILE_X(platform::FileSystem& fs, std::string_view name) {
  std::string bare = USUN_SPACJE(name);
  std::string upper = bare, lower = bare;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return fs.exists(upper) || fs.exists(lower);
}

// USUN_SPACJE, "remove the spaces": the text without blanks.
std::string USUN_SPACJE(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

}  // namespace rd
