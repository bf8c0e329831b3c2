// The article line of the upload file: one register article (PLU) built from a stock row.
//
// PIECE  CONTENT
//  1     "I#00;1;"
//  2     article code, 1 to 13 digits
//  3     ";0;"
//  4     name, exactly 40 characters (";" and "^" removed, blank-filled or cut)
//  5     ";"
//  6     price in hundredths, decimal digits without leading blanks, at most 10 characters
//  7     ";"
//  8     VAT group letter A..F or Z
//  9     ";3;11100;"
// 10     department, two digits 01..07
// 11     ";00;;00;0;"
// Split at ";" the line has fourteen fields and an empty fifteenth. It never ends in a blank and
// is at most 97 characters long, so it fits the 100-character TEKST of the ledger.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/decimal.h"
#include "tables/mem_file.h"

namespace rd {

inline constexpr size_t kArticleNameWidth = 40;
inline constexpr size_t kArticlePriceWidth = 10;

// The VAT-group settings J_PTUA .. J_PTUF in that order. A setting absent from the settings store
// (or not a text) is nullopt and matches no VAT code; a present one matches every code that
// begins with it (so an empty text matches every code).
struct VatGroups {
  std::array<std::optional<std::string>, 6> settings;
};
VatGroups vat_groups_from_settings(const tables::VariableStore& settings);

struct VatGroup {
  char letter = 0;         // A..F, Z
  std::string department;  // "01".."07"
};
// The first setting in the order A..F that the code begins with; then "ZW" gives Z/07. nullopt
// when nothing matches.
std::optional<VatGroup> vat_group(const VatGroups& groups, std::string_view podatek0);

// Price in hundredths: value x 100 rounded to the nearest whole number (halves away from zero),
// in decimal digits. nullopt when it needs more than 10 characters (100,000,000.00 and above).
std::optional<std::string> price_in_hundredths(const platform::Decimal& price);

// The price the register gets: CENA3 when the table has it and it is above 0, else CENA2.
platform::Decimal article_price(const platform::Decimal& cena2,
                                std::optional<platform::Decimal> cena3);

// The 40-character name: ";" and "^" removed, control bytes (below 32) made blanks so a name
// can never split the line, then filled with blanks or cut to 40.
std::string article_name(std::string_view nazwa);

struct ArticleLineInput {
  std::string code;         // from article_code(), digits
  std::string nazwa;        // the stripped name of the stock work copy
  platform::Decimal price;  // from article_price()
  std::string podatek0;     // VAT-rate code
};

enum class ArticleLineStatus { Ok, NoVatGroup, PriceTooLarge };

struct ArticleLine {
  ArticleLineStatus status = ArticleLineStatus::Ok;
  std::string text;  // the line when status is Ok
};

ArticleLine article_line(const ArticleLineInput& input, const VatGroups& groups);

}  // namespace rd
