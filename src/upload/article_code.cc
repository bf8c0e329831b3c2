// Article codes from KOD13 or INDEKS, and the company words that pick the short in-store codes.
#include "upload/article_code.h"

#include "platform/text.h"
#include "wholesale/file_names.h"

namespace rd {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

using platform::upper_ascii;

}  // namespace

std::string company_name(tables::WorkAreas& areas) {
  tables::Table* firma = areas.alias("firma");
  if (firma == nullptr) return {};
  std::string name = firma->get_string("NODB") + firma->get_string("NODB1");
  return upper_ascii(name);
}

bool short_in_store_codes(platform::FileSystem& fs, std::string_view company) {
  if (company.find("SOKOLAN") != std::string_view::npos) return false;
  return company.find("FELUS") != std::string_view::npos || FILE_X(fs, "FELUS.TXT");
}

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
      if (c == '0' && code.empty()) continue;
      code += c;
    }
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
