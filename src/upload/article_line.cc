// Prices, names, VAT groups and the layout of the article line.
#include "upload/article_line.h"

#include <algorithm>
#include <cmath>

#include "upload/name_stripping.h"

namespace rd {

VatGroups vat_groups_from_settings(const tables::VariableStore& settings) {
  static constexpr const char* kNames[6] = {"J_PTUA", "J_PTUB", "J_PTUC",
                                            "J_PTUD", "J_PTUE", "J_PTUF"};
  VatGroups groups;
  for (int i = 0; i < 6; ++i) {
    groups.settings[i] = settings.text(kNames[i]);
  }
  return groups;
}

std::optional<VatGroup> vat_group(const VatGroups& groups, std::string_view podatek0) {
  for (int i = 0; i < 6; ++i) {
    const std::optional<std::string>& setting = groups.settings[i];
    if (setting && podatek0.starts_with(*setting)) {
      // The braces build the text from two characters; with parentheses the '0' would be taken as
      // a repeat count. For i = 2 the result is 'C' and "03".
      return VatGroup{static_cast<char>('A' + i), std::string{'0', static_cast<char>('1' + i)}};
    }
  }
  // Reached only when no setting matched, so a setting that "ZW" begins with takes such codes
  // before group Z does.
  if (podatek0.starts_with("ZW")) return VatGroup{'Z', "07"};
  return std::nullopt;
}

std::optional<std::string> price_in_hundredths(const platform::Decimal& price) {
  std::string text = (price * 100).fixed(0);
  // 99,999,999.99 gives "9999999999", exactly 10 characters, and still passes.
  if (text.size() > kArticlePriceWidth) return std::nullopt;
  return text;
}

platform::Decimal article_price(const platform::Decimal& cena2,
                                std::optional<platform::Decimal> cena3) {
  if (cena3 && *cena3 > 0) return *cena3;
  return cena2;
}

std::string article_name(std::string_view nazwa) {
  // The removal comes before the cut, so dropped characters do not use up any of the 40 places.
  std::string name = USUN_ZNAKI(nazwa);
  name.resize(std::min(name.size(), kArticleNameWidth));
  for (char& c : name) {
    // Where char is signed, bytes from 128 up are negative; without the cast national letters
    // would be blanked as well.
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  name.resize(kArticleNameWidth, ' ');
  return name;
}

ArticleLine article_line(const ArticleLineInput& input, const VatGroups& groups) {
  ArticleLine line;
  std::optional<std::string> price = price_in_hundredths(input.price);
  std::optional<VatGroup> group = vat_group(groups, input.podatek0);
  // Tested before the price, so a row failing both is reported as NoVatGroup, which
  // select_articles drops without keeping it for the error log.
  if (!group) {
    line.status = ArticleLineStatus::NoVatGroup;
    return line;
  }
  if (!price) {
    line.status = ArticleLineStatus::PriceTooLarge;
    return line;
  }
  std::string& t = line.text;
  t.reserve(100);
  t += "I#00;1;";
  t += input.code;
  t += ";0;";
  t += article_name(input.nazwa);
  t += ';';
  t += *price;
  t += ';';
  t += group->letter;
  t += ";3;11100;";
  t += group->department;
  t += ";00;;00;0;";
  return line;
}

}  // namespace rd
