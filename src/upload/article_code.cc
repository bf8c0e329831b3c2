// Article codes from KOD13 or INDEKS under the rules of the current build.
#include "upload/article_code.h"

namespace rd {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ArticleCodeRules article_code_rules(bool jest_kod13, tables::WorkAreas& areas,
                                    platform::FileSystem& fs) {
  ArticleCodeRules rules;
  rules.jest_kod13 = jest_kod13;
  rules.short_codes = jest_kod13 && short_in_store_codes(fs, company_name(areas));
  return rules;
}

std::string article_code(std::string_view raw, const ArticleCodeRules& rules) {
  std::string code;
  if (rules.jest_kod13) {
    for (char c : raw.substr(0, 13)) {
      if (!is_digit(c)) break;
      // Zeros are passed over only while nothing has been kept: "0012030" gives "12030", and a
      // field of zeros alone gives an empty code.
      if (c == '0' && code.empty()) continue;
      code += c;
    }
    // The length counted is the one left after the leading zeros went: "0000002812345" becomes
    // "2812345", then "12345".
    if (rules.short_codes && code.size() == 7 && code.starts_with("28")) code = code.substr(2);
  } else {
    for (char c : raw.substr(0, 8)) {
      if (!is_digit(c)) break;
      code += c;
    }
  }
  return code;
}

}  // namespace rd
