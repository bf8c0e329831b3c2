// The numeric article code a register knows an article by, derived from the stock row's KOD13
// (or INDEKS when the stock table has no KOD13), and the company words that change it.
//
// The sent-articles ledger is always keyed by the raw KOD13 (or INDEKS), never by this code.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "tables/work_areas.h"
#include "wholesale/company.h"

namespace rd {

struct ArticleCodeRules {
  bool jest_kod13 = true;    // the stock table has KOD13 (else codes come from INDEKS)
  bool short_codes = false;  // seven-digit "28" codes become their last five digits
};

// The rules of the current build: JEST_KOD13 and the short-code choice (looked up once).
ArticleCodeRules article_code_rules(bool jest_kod13, tables::WorkAreas& areas,
                                    platform::FileSystem& fs);

// The code of one stock row; `raw` is its KOD13 (13 characters) or, without KOD13, its INDEKS.
//  - KOD13: the first run of digits read from the left, leading zeros passed over; the first
//    character that is not a digit ends it (a blank before any digit gives an empty code).
//  - INDEKS: its first 8 characters, digits taken from the left, leading zeros kept, up to the
//    first character that is not a digit.
//  - short codes: a KOD13 code of exactly 7 digits beginning with "28" becomes digits 3 to 7.
// Result: digits only, possibly empty.
std::string article_code(std::string_view raw, const ArticleCodeRules& rules);

}  // namespace rd
