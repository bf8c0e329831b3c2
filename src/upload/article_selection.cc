// The selection walk over the sorted stock rows (see article_selection.h).
#include "upload/article_selection.h"

#include <algorithm>
#include <optional>

#include "platform/text.h"
#include "tables/field_codec.h"

namespace rd {
namespace {

using platform::trim;

// Field values of one stored row, decoded as the table layer decodes them.
class RowReader {
 public:
  // Only a reference is kept, so the header must outlive the reader.
  explicit RowReader(const tables::dbf::Header& header) : header_(header) {}
  int field(const char* name) const {
    for (size_t i = 0; i < header_.fields.size(); ++i) {
      if (header_.fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  tables::Value get(std::string_view row, int field) const {
    // A column the table does not have (field() gave -1) reads as a default Value instead of
    // indexing outside the header.
    if (field < 0) return tables::Value{};
    const tables::FieldDef& f = header_.fields[static_cast<size_t>(field)];
    return tables::decode_field(
        f, row.substr(header_.offsets[static_cast<size_t>(field)], static_cast<size_t>(f.length)));
  }

 private:
  const tables::dbf::Header& header_;
};

}  // namespace

SelectedArticle ArticleSelection::operator[](size_t i) const {
  const Entry& e = entries_[i];
  // For a too-large row text_at is an index into too_large_, not a position in a block, so this
  // test must come before any decoding.
  if (e.length == kTooLarge) return {{}, {}, &too_large_[e.text_at]};
  // The upper bits pick the block and the lower 20 the offset: 1048676 is block 1, offset 100.
  const std::string& block = blocks_[e.text_at >> kBlockBits];
  return {std::string_view(e.kod13, sizeof e.kod13),
          std::string_view(block.data() + (e.text_at & ((1u << kBlockBits) - 1)), e.length),
          nullptr};
}

void ArticleSelection::add_line(std::string_view kod13, std::string_view text) {
  constexpr size_t kBlock = size_t{1} << kBlockBits;
  // The cut keeps every stored length below kTooLarge, which would otherwise mark the line as a
  // row without one.
  text = text.substr(0, kTooLarge - 1);  // an article line is about a hundred bytes
  // A line that does not fit starts a new block; the rest of the old one stays unused, so that no
  // line is split and no block outgrows its reserve.
  if (blocks_.empty() || blocks_.back().size() + text.size() > kBlock) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
  }
  std::string& block = blocks_.back();
  Entry e;
  // Taken before the text is appended, so the offset is where the line starts. With 300 bytes in
  // the second block it is 1 << 20 | 300 = 1048876. The block number has the 12 bits above the
  // offset.
  e.text_at = static_cast<uint32_t>((blocks_.size() - 1) << kBlockBits | block.size());
  e.length = static_cast<uint16_t>(text.size());
  block += text;  // within the capacity: the block's bytes stay where they are
  kod13.copy(e.kod13, sizeof e.kod13);
  entries_.push_back(e);
}

namespace {

uint64_t code_hash(std::string_view code) {
  uint64_t h = 0xCBF29CE484222325ULL;
  for (char c : code) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  // The slot is chosen from the low bits alone, so the high bits are folded down into them.
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  return h ^ (h >> 29);
}

}  // namespace

size_t ArticleSelection::first_with_code(std::string_view kod13) const {
  // Before index_codes() there are no slots, and the mask below would be made from 0 - 1.
  if (code_slots_.empty()) return npos;
  const size_t mask = code_slots_.size() - 1;
  // Linear probing, wrapping at the end. It stops at a free slot, and there is always one because
  // index_codes() fills at most half of them.
  for (size_t i = code_hash(kod13) & mask;; i = (i + 1) & mask) {
    const uint32_t s = code_slots_[i];
    if (s == 0) return npos;
    if (std::string_view(entries_[s - 1].kod13, sizeof Entry::kod13) == kod13) return s - 1;
  }
}

void ArticleSelection::index_codes() {
  // 100 rows give 256 slots, the first power of two not below 200. The mask works only with a
  // power of two, and even an empty selection gets 16 slots.
  size_t capacity = 16;
  while (capacity < 2 * entries_.size()) capacity *= 2;
  code_slots_.assign(capacity, 0);
  same_code_next_.assign(entries_.size(), kNone);
  const size_t mask = capacity - 1;
  for (size_t row = 0; row < entries_.size(); ++row) {
    // Rows with too large a price hold no code in their entry; indexed, they would all be chained
    // under thirteen zero bytes.
    if (entries_[row].length == kTooLarge) continue;
    const std::string_view code(entries_[row].kod13, sizeof Entry::kod13);
    for (size_t i = code_hash(code) & mask;; i = (i + 1) & mask) {
      const uint32_t s = code_slots_[i];
      if (s == 0) {
        code_slots_[i] = static_cast<uint32_t>(row + 1);
        break;
      }
      if (std::string_view(entries_[s - 1].kod13, sizeof Entry::kod13) == code) {
        // The row goes to the end of its code's chain, so first_with_code and next_with_code give
        // equal codes in walk order.
        size_t last = s - 1;
        while (same_code_next_[last] != kNone) last = same_code_next_[last];
        same_code_next_[last] = static_cast<uint32_t>(row);
        break;
      }
    }
  }
}

void ArticleSelection::add_price_too_large(PriceTooLarge row) {
  // The entry keeps its default length, kTooLarge, which is the mark operator[] looks for. It
  // still takes its place in walk order among the lines.
  Entry e;
  e.text_at = static_cast<uint32_t>(too_large_.size());
  too_large_.push_back(std::move(row));
  entries_.push_back(e);
}

ArticleSelection select_articles(const StockRows& rows, const std::vector<uint32_t>& order,
                                 const SelectionRules& rules) {
  const RowReader r(rows.header);
  const int nazwa_f = r.field("NAZWA"), mag_f = r.field("MAG"), indeks_f = r.field("INDEKS"),
            kod13_f = r.field("KOD13"), cena2_f = r.field("CENA2"), cena3_f = r.field("CENA3"),
            ilosc_f = r.field("ILOSC"), podatek0_f = r.field("PODATEK0");
  ArticleSelection selected;
  selected.reserve(order.size());
  // Begins with a letter, so no code made of digits can be a prefix of it and the first row is
  // never dropped as a repeat.
  std::string previous_code = "xxxxxxxxxxx";
  for (uint32_t i : order) {
    const std::string_view row = rows.row(i);
    // CENA2 decides even where CENA3 would be the price sent: a row with CENA2 0 and CENA3 5 is
    // skipped.
    if (r.get(row, cena2_f).num <= 0) continue;
    if (rules.stock_check && r.get(row, ilosc_f).num <= 0) continue;
    const std::string mag = r.get(row, mag_f).str;
    // An empty MAG is ruled out first because find() reports an empty text as found at position 0.
    if (mag.empty() || rules.warehouses.find(mag) == std::string::npos) continue;
    if (mag.starts_with(rules.mag_k) || rules.mag_u.find(mag) != std::string::npos) continue;
    const std::string nazwa = r.get(row, nazwa_f).str;
    if (trim(nazwa).empty()) continue;

    std::string raw_code;  // what the ledger is keyed by
    if (rules.code_rules.jest_kod13) {
      raw_code = r.get(row, kod13_f).str;
    } else {
      raw_code = r.get(row, indeks_f).str;
      // INDEKS is cut or filled to 8 characters and given 5 blanks, which makes the 13-character
      // key that add_line requires.
      raw_code.resize(8, ' ');
      raw_code += "     ";
    }
    const std::string code = article_code(raw_code, rules.code_rules);

    const std::string podatek0 = r.get(row, podatek0_f).str;
    // Only a leading number counts: "23" stays and "24" goes, while a code without one falls back
    // to the default Decimal.
    if (platform::Decimal::leading(podatek0).value_or(platform::Decimal()) > 23) continue;
    // An empty code also gives npos here, so rows without usable digits leave together with those
    // of value 0.
    if (code.find_first_not_of('0') == std::string::npos) continue;
    // After "12345" both "12345" and "123" are skipped, but "123456" is kept. Rows skipped above
    // never become the previous code; a row whose line then fails for its VAT group or price
    // already has.
    if (previous_code.starts_with(code)) continue;
    previous_code = code;

    ArticleLineInput input;
    input.code = code;
    input.nazwa = nazwa;
    input.price =
        article_price(r.get(row, cena2_f).num,
                      cena3_f >= 0 ? std::optional(r.get(row, cena3_f).num) : std::nullopt);
    input.podatek0 = podatek0;
    ArticleLine line = article_line(input, rules.vat_groups);
    if (line.status == ArticleLineStatus::PriceTooLarge) {
      selected.add_price_too_large({std::move(raw_code), nazwa, input.price});
    } else if (line.status == ArticleLineStatus::Ok) {
      // The same key width for both sources; the too-large record above keeps the code uncut
      // instead.
      std::string kod13 = raw_code.substr(0, 13);
      kod13.resize(13, ' ');
      selected.add_line(kod13, line.text);
    }
  }
  // Must follow the last add: slots and chains hold row positions and are sized for the rows
  // present now.
  selected.index_codes();
  return selected;
}

}  // namespace rd
