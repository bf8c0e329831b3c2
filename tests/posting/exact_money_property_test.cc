// The posting's numbers are exact. Random stocks, each with several random sales files posted into
// it one after another, go through the real posting, and every field it writes (work-table rows,
// document lines, the document header with its running and final totals, the stock records) and
// the amount of the closing message are compared, as the text stored in the record, with a model
// of the documents that keeps its numbers as whole counts of units of a power of ten (here and
// nowhere else: neither the system's number type nor its rounding is used). The header totals are
// laid out with four decimals and with two; with two, each running total is rounded as it is
// stored, so a total of exactly half a cent (5.00 - 0.9350 = 4.065) must be stored rounded up
// (4.07).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp852.h"
#include "posting_world.h"
#include "tables/field_codec.h"
#include "tables/table.h"
#include "tables/work_areas.h"
#include "wholesale/database.h"

namespace rd::test {
namespace {

using tables::FieldDef;
using tables::Table;

// --- exact decimals of the model ----------------------------------------------------------

__extension__ typedef __int128 Units;

Units power_of_ten(int n) {
  Units p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// units / 10^scale.
struct Exact {
  Units units = 0;
  int scale = 0;
};

Exact at_scale(Exact a, int scale) {  // scale >= a.scale
  return {a.units * power_of_ten(scale - a.scale), scale};
}

Exact operator+(Exact a, Exact b) {
  const int scale = std::max(a.scale, b.scale);
  return {at_scale(a, scale).units + at_scale(b, scale).units, scale};
}

Exact operator-(Exact a, Exact b) { return a + Exact{-b.units, b.scale}; }

Exact operator*(Exact a, Exact b) { return {a.units * b.units, a.scale + b.scale}; }

int sign(Exact a) { return a.units < 0 ? -1 : (a.units > 0 ? 1 : 0); }

// n / d to a whole number, halves away from zero; d is not 0.
Units divided(Units n, Units d) {
  if (d < 0) n = -n, d = -d;
  const Units magnitude = n < 0 ? -n : n;
  Units whole = magnitude / d;
  if (2 * (magnitude % d) >= d) ++whole;
  return n < 0 ? -whole : whole;
}

// `a` with exactly `decimals` decimals, halves away from zero.
Exact rounded(Exact a, int decimals) {
  if (decimals >= a.scale) return at_scale(a, decimals);
  return {divided(a.units, power_of_ten(a.scale - decimals)), decimals};
}

// a / b with `decimals` decimals, halves away from zero on the exact quotient; 0 when b is 0.
Exact quotient(Exact a, Exact b, int decimals) {
  if (b.units == 0) return {0, decimals};
  return {divided(a.units * power_of_ten(b.scale + decimals), b.units * power_of_ten(a.scale)),
          decimals};
}

// The money rounding: a hundred-millionth added, then halves away from zero.
Exact newround(Exact a, int decimals) { return rounded(a + Exact{1, 8}, decimals); }

// Whether `a` lies exactly halfway between two hundredths (4.065, -0.935).
bool half_cent(Exact a) {
  if (a.scale < 3) return false;
  const Units step = power_of_ten(a.scale - 2), rest = (a.units < 0 ? -a.units : a.units) % step;
  return 2 * rest == step;
}

// Digits with a point before the last `scale` of them, "-" when not zero: "4.0650", "-0.50".
std::string exact_text(Exact a) {
  Units magnitude = a.units < 0 ? -a.units : a.units;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude > 0);
  const size_t scale = static_cast<size_t>(a.scale);
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  return (a.units < 0 ? "-" : "") + digits;
}

// An amount in the picture "999 999 999.99", trimmed: 1234.5 gives "1 234.50". A negative amount
// carries its sign just before the digits.
std::string amount_picture(Exact a) {
  const std::string plain = exact_text(rounded(a, 2));
  const bool negative = plain[0] == '-';
  const std::string digits = plain.substr(negative ? 1 : 0, plain.size() - 3 - (negative ? 1 : 0));
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ' ';
    grouped += digits[i];
  }
  return (negative ? "-" : "") + grouped + plain.substr(plain.size() - 3);
}

// --- records as stored --------------------------------------------------------------------

// What one field of a record must hold: its bytes, and for a number the exact value before the
// field rounded it (to tell a mismatch's cause).
struct Stored {
  std::string bytes;
  std::string exact;
};
using Expected = std::map<std::string, Stored>;

const FieldDef* field_of(const std::vector<FieldDef>& fields, const std::string& name) {
  for (const FieldDef& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

int decimals_of(const std::vector<FieldDef>& fields, const std::string& name) {
  const FieldDef* f = field_of(fields, name);
  if (!f) ADD_FAILURE() << "no field " << name;
  return f ? f->decimals : 0;
}

// Fills the expected record of a table: each value as the table layer stores it in its field.
// Fields the table lacks are passed over.
struct RecordOf {
  const std::vector<FieldDef>& fields;
  Expected out = {};

  void text(const std::string& name, std::string value) {
    const FieldDef* f = field_of(fields, name);
    if (!f) return;
    value.resize(static_cast<size_t>(f->length), ' ');
    out[name] = {value, ""};
  }
  // `value` rounded to the field's decimals; the value stored.
  Exact number(const std::string& name, Exact value) {
    const FieldDef* f = field_of(fields, name);
    if (!f) return value;
    const Exact kept = rounded(value, f->decimals);
    const std::string t = exact_text(kept);
    out[name] = {
        std::string(static_cast<size_t>(std::max(0, f->length - static_cast<int>(t.size()))), ' ') +
            t,
        exact_text(value)};
    return kept;
  }
  void date(const std::string& name, int64_t julian) {
    if (field_of(fields, name)) out[name] = {tables::date_text(julian), ""};
  }
};

// The bytes of every field of the current record of `t`.
Expected stored_record(Table& t) {
  Expected out;
  for (size_t i = 0; i < t.fields().size(); ++i) {
    out[t.fields()[i].name] = {t.raw(static_cast<int>(i)), ""};
  }
  return out;
}

// Every visible record of `t` in record order.
std::vector<Expected> stored_records(Table& t) {
  std::vector<Expected> out;
  t.set_order(0);
  for (t.go_top(); !t.eof(); t.skip()) out.push_back(stored_record(t));
  return out;
}

std::vector<Expected> stored_records(PostingWorld& w, const std::string& table) {
  auto t = tables::open_table(w.env, PostingWorld::path(table), "peek", false);
  if (!t) {
    ADD_FAILURE() << "cannot open " << table;
    return {};
  }
  return stored_records(*t);
}

// Every field of `stored` against `expected` (a field not named there must be blank), each
// difference as one line into `mismatches`.
void compare(const std::string& where, const std::vector<FieldDef>& fields, const Expected& stored,
             const Expected& expected, std::vector<std::string>* mismatches) {
  for (const FieldDef& f : fields) {
    const auto want = expected.find(f.name);
    const std::string bytes = want == expected.end()
                                  ? std::string(static_cast<size_t>(f.length), ' ')
                                  : want->second.bytes;
    const std::string got = stored.at(f.name).bytes;
    if (got == bytes) continue;
    std::string line = where + " " + f.name + ": stored \"" + got + "\", exact \"" + bytes + "\"";
    if (want != expected.end() && !want->second.exact.empty()) {
      line += " (of " + want->second.exact + ")";
    }
    mismatches->push_back(line);
  }
}

void compare_all(const std::string& table, const std::vector<FieldDef>& fields,
                 const std::vector<Expected>& stored, const std::vector<Expected>& expected,
                 std::vector<std::string>* mismatches) {
  if (stored.size() != expected.size()) {
    mismatches->push_back(table + ": " + std::to_string(stored.size()) + " records, expected " +
                          std::to_string(expected.size()));
  }
  for (size_t i = 0; i < std::min(stored.size(), expected.size()); ++i) {
    compare(table + "[" + std::to_string(i + 1) + "]", fields, stored[i], expected[i], mismatches);
  }
}

// --- the random stock and sales -----------------------------------------------------------

// One stock record: prices in units of 10^-4, quantities in units of 10^-3.
struct StockArticle {
  std::string mag, indeks, kod13, nazwa, podatek0, pkwiu;
  int64_t cena0 = 0, ilosc = 0, ilosc_pz = 0, ilosc_sd = 0;
  int64_t data_pz = 0;  // Julian day, 0 = empty
};

// A number of the fixture's articles, of `units` of 10^-scale: the one place where the model's
// numbers become the fixture's number type.
decltype(Article::cena0) article_number(int64_t units, int scale) {
  return platform::Decimal::from_units(units, scale);
}

Article fixture_article(const StockArticle& a) {
  return {.mag = a.mag,
          .indeks = a.indeks,
          .kod13 = a.kod13,
          .nazwa = a.nazwa,
          .cena0 = article_number(a.cena0, 4),
          .podatek0 = a.podatek0,
          .ilosc = article_number(a.ilosc, 3),
          .ilosc_pz = article_number(a.ilosc_pz, 3),
          .data_pz = a.data_pz,
          .ilosc_sd = article_number(a.ilosc_sd, 3),
          .pkwiu = a.pkwiu};
}

// One sales line: the code, the value in hundredths, the quantity in thousandths.
struct Sale {
  std::string code;
  int64_t value = 0, quantity = 0;
  std::string line() const {
    return "XX" + code + ";NAZWA;" + std::to_string(value) + ";" + std::to_string(quantity) + ";";
  }
};

constexpr const char* kUnknownCode = "9999";

// --- the model of the posting ----------------------------------------------------------------

// The VAT rate of a PODATEK0 text: the number it begins with ("ZW" has none: 0).
int64_t rate_of(const std::string& podatek0) {
  int64_t rate = 0;
  size_t i = podatek0.find_first_not_of(' ');
  for (; i < podatek0.size() && podatek0[i] >= '0' && podatek0[i] <= '9'; ++i) {
    rate = rate * 10 + (podatek0[i] - '0');
  }
  return rate;
}

std::string right_aligned(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + s;
}

// The layouts of the tables the posting writes, as opened.
struct Layouts {
  std::vector<FieldDef> stock, rows, lines, headers;
};

// The postings of one sales file after another into one database, computed in exact decimals
// in the order of the posting: each accepted line of a file gives a work-table row, then (after
// the file's last line) each row gives a document line, the header's running totals stored with
// the header's decimals, and the stock change; NETTO and VAT are rounded last. The stock carries
// over from file to file.
class PostingModel {
 public:
  // `stock_records`: the stock as stored before the first posting; `counter`: the document
  // counter; the documents are dated `date` and posted on `day` at `seconds` after midnight.
  PostingModel(const Layouts& layouts, const std::vector<StockArticle>& stock,
               std::vector<Expected> stock_records, int64_t counter, int64_t date, int64_t day,
               int seconds)
      : layouts_(layouts),
        articles_(stock),
        stock_(std::move(stock_records)),
        counter_(counter),
        date_(date),
        day_(day),
        seconds_(seconds) {
    for (const StockArticle& a : stock) {
      quantities_.push_back({{a.ilosc, 3}, {0, 0}, {0, 0}, {a.ilosc_sd, 3}, {a.ilosc_pz, 3}});
      data_pz_.push_back(a.data_pz);
    }
  }

  // A new sales file: the work table emptied, the next document number the candidate.
  void begin() {
    number_ = right_aligned(counter_ + 1, 8);
    rows_.clear();
    lines_.clear();
    header_.clear();
    activity_.clear();
    running_netto_ = running_vat_ = Exact{0, 0};
  }

  // The article a sales line names; -1 when none.
  int article_of(const std::string& code) const {
    for (size_t i = 0; i < articles_.size(); ++i) {
      if (articles_[i].kod13 == code) return static_cast<int>(i);
    }
    return -1;
  }

  // One sales line into a work-table row (when its article is known).
  void read(const Sale& sale) {
    const int article = article_of(sale.code);
    if (article < 0) {
      activity_.push_back(cp852(" problem z wgraniem odebranej sprzedaży"));
      return;
    }
    const StockArticle& a = articles_[static_cast<size_t>(article)];
    const Exact v{sale.value, 2}, q{sale.quantity, 3};
    const int64_t rate = rate_of(a.podatek0);
    Row row{static_cast<size_t>(article), {layouts_.rows}};
    RecordOf& r = row.record;
    r.text("R_P", "R");
    r.text("S_Z", "S");
    r.text("RD", "SD ");
    r.text("NRD", number_);
    r.date("DATA", date_);
    r.text("MAG", a.mag);
    r.text("LP", right_aligned(static_cast<int64_t>(rows_.size()) + 1, 3));
    r.text("KTO", "O");
    r.text("INDEKS", a.indeks);
    r.text("NAZWA", a.nazwa);
    r.text("JM", "szt");
    row.number("CENA0", {a.cena0, 4});
    row.number("CENA", quotient(v, q, decimals_of(layouts_.rows, "CENA")));
    r.text("NB", "B");
    row.number("ILOSC", q);
    row.number("WARTOSC", v);
    r.text("PODATEK0", a.podatek0);
    row.number("PODATEK", vat_of(sale, rate));
    row.number("BRUTTO", v);
    r.text("SWW", "SWW1");
    r.text("PKWIU", a.pkwiu);
    // The header's totals after this row, as the header will store them.
    const Exact wartosc = row.numbers.at("WARTOSC"), podatek = row.numbers.at("PODATEK");
    running_netto_ =
        rounded(running_netto_ + (wartosc - podatek), decimals_of(layouts_.headers, "NETTO"));
    running_vat_ = rounded(running_vat_ + podatek, decimals_of(layouts_.headers, "VAT"));
    rows_.push_back(std::move(row));
  }

  // The header's NETTO and VAT with a row of `sale` added, before the header stores them.
  std::pair<Exact, Exact> totals_with(const Sale& sale) const {
    const int article = article_of(sale.code);
    if (article < 0) return {running_netto_, running_vat_};
    const Exact v = rounded({sale.value, 2}, decimals_of(layouts_.rows, "WARTOSC"));
    const Exact t = vat_of(sale, rate_of(articles_[static_cast<size_t>(article)].podatek0));
    return {running_netto_ + (v - t), running_vat_ + t};
  }

  // The document after the file's last line: lines, header totals and stock changes, row by
  // row, then the final rounding and the closing message.
  void write() {
    if (rows_.empty()) return;
    ++counter_;
    RecordOf header{layouts_.headers};
    // A header total stored, its way so far ("4.0650 -> 4.07, 7.4033 -> 7.40") kept beside it.
    std::map<std::string, std::string> way;
    auto total = [&](const std::string& name, Exact value, const std::string& how = "") {
      const Exact kept = header.number(name, value);
      std::string& steps = way[name];
      steps += (steps.empty() ? "" : ", ") + how + exact_text(value) + " -> " + exact_text(kept);
      header.out[name].exact = steps;
      return kept;
    };
    Exact wartosc0{0, 0}, netto{0, 0}, vat{0, 0}, kwota{0, 0};
    for (const Row& row : rows_) kwota = kwota + row.numbers.at("BRUTTO");
    for (size_t n = 0; n < rows_.size(); ++n) {
      const Row& row = rows_[n];
      // The row's fields of the line table's names, then the line's own.
      RecordOf line{layouts_.lines};
      for (const FieldDef& f : layouts_.lines) {
        const auto copied = row.record.out.find(f.name);
        if (copied == row.record.out.end()) continue;
        if (f.type == 'N') {
          line.number(f.name, row.numbers.at(f.name));
        } else if (f.type != 'D') {
          line.text(f.name, copied->second.bytes);
        }
      }
      line.text("R_P", "R");
      line.text("S_Z", "S");
      line.text("RD", "SD ");
      line.text("NRD", number_);
      line.date("DATA", date_);
      line.text("LP", right_aligned(static_cast<int64_t>(n) + 1, 3));
      line.text("KTO", "O");
      lines_.push_back(line.out);

      const Exact q = row.numbers.at("ILOSC"), podatek = row.numbers.at("PODATEK");
      wartosc0 = total("WARTOSC0", wartosc0 + newround(q * row.numbers.at("CENA0"), 2));
      vat = total("VAT", vat + podatek);
      netto = total("NETTO", netto + (row.numbers.at("WARTOSC") - podatek));
      take_off_stock(row.article, q);
    }
    netto = total("NETTO", newround(netto, 2), "NEWROUND " + exact_text(netto) + " = ");
    vat = total("VAT", newround(vat, 2), "NEWROUND " + exact_text(vat) + " = ");
    header.number("KWOTA", kwota);
    header.text("R_P", "R");
    header.text("S_Z", "S");
    header.text("RD", "SD ");
    header.text("NRD", number_);
    header.date("DATA", date_);
    header.text("MAG", articles_[rows_.back().article].mag);
    header.text("KTO", "O");
    header.text("SPZ", "G");
    header.text("OPERATOR", " ");
    header.text("NODB", "Stoisko 1 Port: 1");
    header.date("R_DATA", day_);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", seconds_ / 3600, seconds_ / 60 % 60,
                  seconds_ % 60);
    header.text("R_CZAS", clock);
    header_ = header.out;
    activity_.push_back(" odebrano SD " + number_.substr(number_.find_first_not_of(' ')) +
                        "  na kwote  " + amount_picture(netto + vat) + cp852(" ZŁ"));
  }

  // What the last file's posting wrote: work-table rows, document lines, the header (none when
  // no line was accepted), the activity-log messages; and the whole stock.
  std::vector<Expected> rows() const {
    std::vector<Expected> out;
    for (const Row& row : rows_) out.push_back(row.record.out);
    return out;
  }
  const std::vector<Expected>& lines() const { return lines_; }
  std::vector<Expected> headers() const {
    return header_.empty() ? std::vector<Expected>{} : std::vector<Expected>{header_};
  }
  const std::vector<Expected>& stock() const { return stock_; }
  const std::vector<std::string>& activity() const { return activity_; }

 private:
  // A work-table row: its record, and the numbers it holds by field name.
  struct Row {
    size_t article;
    RecordOf record;
    std::map<std::string, Exact> numbers = {};

    void number(const std::string& name, Exact value) {
      numbers[name] = record.number(name, value);
    }
  };
  // The stock's running numbers of one article.
  struct Quantities {
    Exact ilosc, b_r_i, b_r_i_sd, ilosc_sd, ilosc_pz;
  };

  // The VAT contained in the sale's value at `rate` percent, as the row stores it.
  Exact vat_of(const Sale& sale, int64_t rate) const {
    return quotient(Exact{sale.value, 2} * Exact{rate, 0}, {rate + 100, 0},
                    decimals_of(layouts_.rows, "PODATEK"));
  }

  // The quantity `q` of a row taken off the stock record of `article`.
  void take_off_stock(size_t article, Exact q) {
    Quantities& n = quantities_[article];
    RecordOf changed{layouts_.stock, stock_[article]};
    n.ilosc = changed.number("ILOSC", n.ilosc - q);
    n.b_r_i = changed.number("B_R_I", n.b_r_i + q);
    if (field_of(layouts_.stock, "B_R_I_SD"))
      n.b_r_i_sd = changed.number("B_R_I_SD", n.b_r_i_sd + q);
    int64_t& data_pz = data_pz_[article];
    if (field_of(layouts_.stock, "DATA_PZ") && field_of(layouts_.stock, "ILOSC_SD") &&
        field_of(layouts_.stock, "ILOSC_PZ") && (data_pz == 0 || data_pz <= date_)) {
      if (sign(n.ilosc_pz) <= 0 && data_pz == 0) {
        data_pz = date_;
        changed.date("DATA_PZ", date_);
        n.ilosc_sd = changed.number("ILOSC_SD", {0, 0});
      }
      n.ilosc_sd = changed.number(
          "ILOSC_SD", sign(n.ilosc_sd - Exact{99999999, 0}) > 0 ? Exact{0, 0} : n.ilosc_sd + q);
      changed.date("DATA_SD", date_);
    }
    stock_[article] = changed.out;
  }

  Layouts layouts_;
  std::vector<StockArticle> articles_;
  std::vector<Expected> stock_;
  int64_t counter_, date_, day_;
  int seconds_;
  std::string number_;
  std::vector<Quantities> quantities_;
  std::vector<int64_t> data_pz_;
  std::vector<Row> rows_;
  std::vector<Expected> lines_;
  Exact running_netto_{0, 0}, running_vat_{0, 0};
  Expected header_;
  std::vector<std::string> activity_;
};

// --- one random posting ---------------------------------------------------------------------

int64_t between(std::mt19937& rng, int64_t low, int64_t high) {
  return std::uniform_int_distribution<int64_t>(low, high)(rng);
}

std::vector<StockArticle> random_stock(std::mt19937& rng, int64_t date) {
  static const char* const kRates[] = {"23", "8", "5", "0", "ZW"};
  static const char* const kWarehouses[] = {"1", "2", "A"};
  std::vector<StockArticle> stock;
  const int64_t count = between(rng, 2, 5);
  for (int64_t i = 1; i <= count; ++i) {
    StockArticle a;
    a.mag = kWarehouses[between(rng, 0, 2)];
    a.indeks = "I" + std::to_string(i);
    a.kod13 = "700" + std::to_string(i);
    a.nazwa = "ARTYKUL " + std::to_string(i);
    a.podatek0 = kRates[between(rng, 0, 4)];
    a.pkwiu = "P" + std::to_string(i);
    a.cena0 = between(rng, 0, 9) == 0 ? 0 : between(rng, 1, 999999);
    a.ilosc = between(rng, -5000, 999999);
    a.ilosc_pz = between(rng, 0, 2) == 0 ? 0 : between(rng, -1000, 99999);
    const int64_t pz_day[] = {0, date - 3, date, date + 3};
    a.data_pz = pz_day[between(rng, 0, 3)];
    const int64_t sold[] = {between(rng, 0, 99999), 99999999000, 100000000000};
    a.ilosc_sd = sold[between(rng, 0, 9) == 0 ? between(rng, 1, 2) : 0];
    stock.push_back(a);
  }
  return stock;
}

// A value in hundredths: mostly a sale, sometimes a return.
int64_t random_value(std::mt19937& rng) {
  const int64_t v = between(rng, 1, 50000);
  return between(rng, 0, 6) == 0 ? -v : v;
}

// A quantity in thousandths: mostly a sale, sometimes none or a return.
int64_t random_quantity(std::mt19937& rng) {
  switch (between(rng, 0, 9)) {
    case 0:
      return 0;
    case 1:
      return -between(rng, 1, 5000);
    default:
      return between(rng, 1, 20000);
  }
}

// 1 to 8 sales lines, read into the model as they are made. Two lines in three take, where one
// can be found, a value that brings the header's running NETTO or VAT to exactly half a cent.
std::vector<Sale> random_sales(std::mt19937& rng, const std::vector<StockArticle>& stock,
                               PostingModel& model) {
  std::vector<Sale> sales;
  const int64_t count = between(rng, 1, 8);
  for (int64_t i = 0; i < count; ++i) {
    Sale sale;
    const int64_t pick = between(rng, 0, static_cast<int64_t>(stock.size()));
    sale.code = pick == static_cast<int64_t>(stock.size()) ? kUnknownCode
                                                           : stock[static_cast<size_t>(pick)].kod13;
    sale.quantity = random_quantity(rng);
    sale.value = random_value(rng);
    if (between(rng, 0, 2) != 0) {
      const int64_t direction = sale.value < 0 ? -1 : 1;
      const int64_t start = between(rng, 1, 50000);
      for (int64_t k = 0; k < 5000; ++k) {
        Sale tried = sale;
        tried.value = direction * ((start + k) % 50000 + 1);
        const auto [netto, vat] = model.totals_with(tried);
        if (half_cent(netto) || half_cent(vat)) {
          sale = tried;
          break;
        }
      }
    }
    model.read(sale);
    sales.push_back(sale);
  }
  return sales;
}

constexpr uint32_t kSeeds = 10;       // databases per layout of the header totals
constexpr int kFilesPerDatabase = 4;  // sales files posted one after another into each

// The records of a table from the `first` (0-based) on.
std::vector<Expected> from(std::vector<Expected> records, size_t first) {
  records.erase(records.begin(),
                records.begin() + static_cast<std::ptrdiff_t>(std::min(first, records.size())));
  return records;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  " + l + "\n";
  return out;
}

// A random stock made from `seed`, with header totals of `total_decimals`, and random sales files
// posted into it one after another; for each file that the posting did not write as the model
// did, its lines and the differences into `failures`.
void post_random(int total_decimals, uint32_t seed, std::vector<std::string>* failures) {
  std::mt19937 rng(seed);
  PostingWorld w;
  const std::vector<StockArticle> stock = random_stock(rng, w.clock.today());
  std::vector<Article> articles;
  for (const StockArticle& a : stock) articles.push_back(fixture_article(a));
  PostingOptions options;
  options.total_decimals = total_decimals;
  w.make(articles, options);
  w.open();
  const Layouts layouts{w.ctx.areas.area(kAreaAs)->fields(), w.ctx.areas.area(kAreaDd)->fields(),
                        w.ctx.areas.area(kAreaDow)->fields(),
                        w.ctx.areas.area(kAreaDowod)->fields()};

  const std::vector<Expected> stock_before = stored_records(w, "as");
  {
    // The fixture stored the stock's numbers as they were made.
    std::vector<Expected> made;
    for (size_t i = 0; i < stock.size(); ++i) {
      RecordOf r{layouts.stock, stock_before.at(i)};
      r.number("CENA0", {stock[i].cena0, 4});
      r.number("ILOSC", {stock[i].ilosc, 3});
      r.number("ILOSC_PZ", {stock[i].ilosc_pz, 3});
      r.number("ILOSC_SD", {stock[i].ilosc_sd, 3});
      made.push_back(r.out);
    }
    std::vector<std::string> differences;
    compare_all("stock", layouts.stock, stock_before, made, &differences);
    if (!differences.empty()) failures->push_back("stock as made:\n" + joined(differences));
  }

  const platform::Stamp now = w.clock.now();
  PostingModel model(layouts, stock, stock_before, static_cast<int64_t>(options.counter),
                     w.run.M_DATA, now.day, static_cast<int>(now.seconds));
  for (int file = 1; file <= kFilesPerDatabase; ++file) {
    const size_t lines_before = stored_records(w, "dow").size();
    const size_t headers_before = stored_records(w, "dowod").size();
    model.begin();
    std::vector<std::string> lines;
    for (const Sale& s : random_sales(rng, stock, model)) lines.push_back(s.line());
    const bool posted = w.post(lines);
    model.write();

    std::vector<std::string> differences;
    if (!posted) differences.push_back("the posting run failed");
    compare_all("row", layouts.rows, stored_records(*w.ctx.areas.area(kAreaDd)), model.rows(),
                &differences);
    compare_all("line", layouts.lines, from(stored_records(w, "dow"), lines_before), model.lines(),
                &differences);
    compare_all("header", layouts.headers, from(stored_records(w, "dowod"), headers_before),
                model.headers(), &differences);
    compare_all("stock", layouts.stock, stored_records(w, "as"), model.stock(), &differences);
    const std::vector<std::string> activity = w.activity();
    const std::vector<std::string>& said = model.activity();
    const std::vector<std::string> last(
        activity.end() - static_cast<std::ptrdiff_t>(std::min(said.size(), activity.size())),
        activity.end());
    if (last != said) {
      differences.push_back("activity log ends:\n" + joined(last) + "  exact:\n" + joined(said));
    }
    for (const std::string& e : w.errors) differences.push_back("run-time error: " + e);
    w.errors.clear();
    if (!differences.empty()) {
      failures->push_back("sales file " + std::to_string(file) + ":\n" + joined(lines) +
                          "differences:\n" + joined(differences));
    }
  }
}

TEST(ExactMoney, RandomPostingsMatchTheExactModel) {
  for (const int total_decimals : {4, 2}) {
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
      std::vector<std::string> failures;
      post_random(total_decimals, seed, &failures);
      std::string all;
      for (const std::string& f : failures) all += f;
      EXPECT_TRUE(failures.empty())
          << "header totals of " << total_decimals << " decimals, seed " << seed << ", " << all;
    }
  }
}

// Rows of articles at 23 % whose running totals pass through exact halves of a cent: the VAT
// of 5.00, 5.00 x 23 / 123 = 0.93495..., is stored in the row as 0.9350 and NETTO becomes 5.00 -
// 0.9350 = 4.065. Header totals of four decimals keep 0.9350 and 4.0650 and round only at the end;
// totals of two decimals store 0.94 and 4.07 after the first row, and 0.94 + 0.7667 = 1.7067
// -> 1.71, 4.07 + 3.3333 = 7.4033 -> 7.40 after the second.
TEST(ExactMoney, RunningTotalsOfHalfACent) {
  struct Case {
    const char* name;
    int total_decimals;
    std::vector<std::string> lines;
    const char *wartosc0, *vat, *netto, *kwota, *amount;
  };
  const std::string first = sale("111", "500", "2000"), second = sale("222", "410", "1000");
  const Case cases[] = {
      {"one row, four decimals", 4, {first}, "2.4700", "0.9400", "4.0700", "5.00", "5.01"},
      {"one row, two decimals", 2, {first}, "2.47", "0.94", "4.07", "5.00", "5.01"},
      {"two rows, four decimals", 4, {first, second}, "5.8000", "1.7000", "7.4000", "9.10", "9.10"},
      {"two rows, two decimals", 2, {first, second}, "5.80", "1.71", "7.40", "9.10", "9.11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    PostingOptions options;
    options.total_decimals = c.total_decimals;
    w.make({{.indeks = "A", .kod13 = "111", .cena0 = article_number(12345, 4)},
            {.indeks = "B", .kod13 = "222", .cena0 = article_number(33333, 4)}},
           options);
    w.open();
    ASSERT_TRUE(w.post(c.lines));
    const std::vector<Expected> headers = stored_records(w, "dowod");
    ASSERT_EQ(headers.size(), 1u);
    auto trimmed = [&](const char* name) {
      const std::string& bytes = headers[0].at(name).bytes;
      return bytes.substr(bytes.find_first_not_of(' '));
    };
    EXPECT_EQ(trimmed("WARTOSC0"), c.wartosc0);
    EXPECT_EQ(trimmed("VAT"), c.vat);
    EXPECT_EQ(trimmed("NETTO"), c.netto);
    EXPECT_EQ(trimmed("KWOTA"), c.kwota);
    EXPECT_EQ(w.activity().back(),
              std::string(" odebrano SD 124  na kwote  ") + c.amount + cp852(" ZŁ"));
  }
}

}  // namespace
}  // namespace rd::test
