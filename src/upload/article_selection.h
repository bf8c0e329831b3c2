// Step 11 of the article build up to the ledger look-up: which rows of the sorted stock rows a
// register is offered and the article line of each, in walk order. The result depends only on
// the rows and on the rules below, so registers served with the same rules from the same rows
// share one selection; the ledger comparison stays each register's own.
//
// Per row, in order (a skipped row changes nothing): CENA2 <= 0; with the stock check ILOSC <= 0;
// MAG not one of the warehouses; MAG beginning with J_MAG_K or one of the characters of
// J_MAG_U; a blank name; the VAT-rate code above 23; a code of value 0; a code that the previous
// code begins with. The code then becomes the previous code, and the line is built: a price too
// large for the line is kept as such (it goes to the error log, never to the register), a VAT code
// of no group is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "upload/article_code.h"
#include "upload/article_line.h"
#include "upload/work_copies.h"

namespace rd {

struct SelectionRules {
  std::string warehouses;  // M_MAGAZYN without its outer blanks
  bool stock_check = false;
  std::string mag_k, mag_u;  // the settings J_MAG_K and J_MAG_U
  ArticleCodeRules code_rules;
  VatGroups vat_groups;

  bool operator==(const SelectionRules& o) const {
    return std::tie(warehouses, stock_check, mag_k, mag_u, code_rules.jest_kod13,
                    code_rules.short_codes, vat_groups.settings) ==
           std::tie(o.warehouses, o.stock_check, o.mag_k, o.mag_u, o.code_rules.jest_kod13,
                    o.code_rules.short_codes, o.vat_groups.settings);
  }
};

// A row whose price is too large for the line: what the error-log record names.
struct PriceTooLarge {
  std::string raw_code;     // the ledger's code, uncut
  std::string nazwa;        // the stripped name
  platform::Decimal price;  // the price
};

// One row that reached its article line: the line and the ledger's code, or, when the price is
// too large for the line, what the error-log record names. Views into the selection.
struct SelectedArticle {
  std::string_view kod13;  // the ledger's code: KOD13 as stored, or INDEKS (8) + 5 blanks
  std::string_view text;   // the article line
  const PriceTooLarge* price_too_large = nullptr;  // set instead of the two above
};

// The selected rows in walk order, held compactly: the lines in large blocks that never move,
// and per row its code and where its line is, so a hundred thousand articles cost little more
// than their lines.
class ArticleSelection {
 public:
  size_t size() const { return entries_.size(); }
  SelectedArticle operator[](size_t i) const;

  static constexpr size_t npos = static_cast<size_t>(-1);
  // The first row with a line and the ledger code `kod13`, and the next one with the same code
  // after row `i`; npos when there is none. REQUIRES: index_codes() called after the last add.
  size_t first_with_code(std::string_view kod13) const;
  size_t next_with_code(size_t i) const {
    return same_code_next_[i] == kNone ? npos : same_code_next_[i];
  }

  void reserve(size_t rows) { entries_.reserve(rows); }
  // REQUIRES: kod13.size() == 13.
  void add_line(std::string_view kod13, std::string_view text);
  void add_price_too_large(PriceTooLarge row);
  void index_codes();

 private:
  static constexpr int kBlockBits = 20;  // blocks of a megabyte; a line never spans two
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint16_t kTooLarge = UINT16_MAX;
  struct Entry {
    uint32_t text_at = 0;  // block number << kBlockBits | offset; too large: entry of too_large_
    uint16_t length = kTooLarge;
    char kod13[13] = {};
  };
  std::vector<Entry> entries_;
  std::vector<std::string> blocks_;  // each filled up to its first capacity only
  std::vector<PriceTooLarge> too_large_;
  // Row + 1 of the first row of the code hashed there, 0 = free; a power of two, at most half used.
  std::vector<uint32_t> code_slots_;
  std::vector<uint32_t> same_code_next_;  // per row: the next row with its code, or kNone
};

ArticleSelection select_articles(const StockRows& rows, const std::vector<uint32_t>& order,
                                 const SelectionRules& rules);

}  // namespace rd
