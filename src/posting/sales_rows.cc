// ADD_WIERSZ: one sales line into one row of the sales work table.
#include "posting/sales_rows.h"

#include <cmath>
#include <cstdio>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "platform/arithmetic.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/posting_notes.h"
#include "posting/rounding.h"
#include "posting/sales_line.h"
#include "tables/key_expression.h"
#include "wholesale/company.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using tables::Table;
using tables::Value;

using platform::upper_ascii;

using platform::rtrim;

// The register's warehouse for the search: the first non-blank character of PS_MAG.
std::string register_warehouse(const std::string& ps_mag) {
  size_t at = ps_mag.find_first_not_of(' ');
  return at == std::string::npos ? std::string() : ps_mag.substr(at, 1);
}

// The number as text right-aligned in `width` characters; "*" fill when it does not fit.
std::string right_aligned(double n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*.0f", width, n);
  std::string s = buf;
  return static_cast<int>(s.size()) > width ? std::string(width, '*') : s;
}

// Whether a number is stored in a numeric field of that width and decimals without overflow.
bool fits(double value, int length, int decimals) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return n > 0 && n <= length;
}

// Whether `value` can be stored in the numeric field `name` of `table`; a table that is not open
// or has no such field takes anything.
bool fits_field(Table* table, std::string_view name, double value) {
  if (!table) return true;
  const int f = table->field_index(name);
  if (f < 0) return true;
  const tables::FieldDef& field = table->fields()[static_cast<size_t>(f)];
  return field.type != 'N' || fits(value, field.length, field.decimals);
}

// `value` as the table layer stores it with `decimals` (halves away from zero).
double stored(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// Whether the row of this sale, its document line, the header's running totals after it and the
// stock record `stock` all take its numbers: a value too wide for a field would stop the
// unattended run with a data width error and store asterisks.
bool sale_fits(const PostingRun& run, Table& rows, Table& stock, double price, double q, double v,
               double vat) {
  Table* lines = run.ctx.areas.area(kAreaDow);
  Table* headers = run.ctx.areas.area(kAreaDowod);
  const double cena0 = stock.get_number("CENA0");
  for (Table* t : {&rows, lines}) {
    if (!fits_field(t, "CENA", price) || !fits_field(t, "ILOSC", q) ||
        !fits_field(t, "WARTOSC", v) || !fits_field(t, "PODATEK", vat) ||
        !fits_field(t, "BRUTTO", v) || !fits_field(t, "CENA0", cena0)) {
      return false;
    }
  }
  const double q3 = stored(q, 3), v2 = stored(v, 2), t4 = stored(vat, 4);
  if (!fits_field(headers, "WARTOSC0", run.M_WARTOSC0 + NEWROUND(q3 * cena0, 2)) ||
      !fits_field(headers, "NETTO", run.M_NETTO + v2 - t4) ||
      !fits_field(headers, "VAT", run.M_VAT + t4) ||
      !fits_field(headers, "KWOTA", run.M_WPLATA + v2)) {
    return false;
  }
  for (const char* added : {"B_R_I", "B_R_I_SD", "ILOSC_SD"}) {
    if (stock.has_field(added) && !fits_field(&stock, added, stock.get_number(added) + q3)) {
      return false;
    }
  }
  return fits_field(&stock, "ILOSC", stock.get_number("ILOSC") - q3);
}

// The header's running totals with the row of this sale.
void add_to_running_totals(PostingRun& run, double cena0, double q, double v, double vat) {
  const double q3 = stored(q, 3), v2 = stored(v, 2), t4 = stored(vat, 4);
  run.M_WARTOSC0 += NEWROUND(q3 * cena0, 2);
  run.M_NETTO += v2 - t4;
  run.M_VAT += t4;
  run.M_WPLATA += v2;
}

// Appends the work-table row P1 of the sale of the stock record `stock` (the article M_MAG,
// M_INDEKS), written whole in one write: a failed write leaves no row without its amounts. False
// when it could not be appended; a row that reached the file all the same (its index key could
// not be written) is marked deleted, as the posting passes over deleted rows.
bool append_row(const PostingRun& run, Table& rows, Table& stock, double price, double q, double v,
                double vat) {
  Table::FieldValues values = {{"R_P", Value::C("R")},
                               {"S_Z", Value::C("S")},
                               {"RD", Value::C("SD ")},
                               {"NRD", Value::C(run.M_NRD)},
                               {"DATA", Value::D(run.M_DATA)},
                               {"MAG", Value::C(run.M_MAG)},
                               {"LP", Value::C(right_aligned(run.P1, 3))},
                               {"KTO", Value::C("O")},
                               {"INDEKS", Value::C(run.M_INDEKS)}};
  for (const char* name : {"NAZWA", "JM", "CENA0", "PODATEK0", "SWW"}) {
    values.emplace_back(name, stock.get(name));
  }
  if (rows.has_field("PKWIU") && stock.has_field("PKWIU")) {
    values.emplace_back("PKWIU", stock.get("PKWIU"));
  }
  values.insert(values.end(), {{"CENA", Value::N(price)},
                               {"NB", Value::C("B")},
                               {"ILOSC", Value::N(q)},
                               {"WARTOSC", Value::N(v)},
                               {"PODATEK", Value::N(vat)},
                               {"BRUTTO", Value::N(v)}});
  const uint32_t before = rows.record_count();
  if (rows.append_record(values)) return true;
  if (rows.record_count() > before && rows.go_to(before + 1)) rows.delete_record();
  return false;
}

void reject(PostingRun& run, std::string_view line) {
  run.log.add(cp852(" problem z wgraniem odebranej sprzedaży"));
  run.BLAD = std::string(line);
  name_unposted_sale(run, line);
}

}  // namespace

std::string stock_code(tables::WorkAreas& areas, platform::FileSystem& fs, Table& stock,
                       const std::string& code) {
  std::string bare = rtrim(code);
  if (bare.size() != 5 || !stock.has_field("KOD13")) return code;
  if (!short_in_store_codes(fs, company_name(areas))) return code;
  return "28" + bare + std::string(6, ' ');
}

bool find_article(const Context& ctx, Table& stock, const std::string& code) {
  std::string warehouse = register_warehouse(ctx.PS_MAG);
  if (ctx.JEST_KOD13) {
    const Value* title = ctx.settings.find("J_NAZWA");
    bool by_warehouse =
        title && upper_ascii(title->str).find("KOD13") != std::string::npos && !warehouse.empty();
    stock.set_order(2);
    return stock.seek(tables::descend_bytes(by_warehouse ? code + warehouse : code));
  }
  stock.set_order(1);
  return stock.seek((warehouse.empty() ? "1" : warehouse) + code.substr(0, 8));
}

// ADD_WIERSZ, "add a row": one sales line into the sales work table.
bool ADD_WIERSZ(PostingRun& run, std::string_view line) {
  Routine routine(run.ctx, "ADD_WIERSZ");
  std::optional<SalesLine> sale = parse_sales_line(line);
  if (!sale) return false;
  Table* stock = run.ctx.areas.area(kAreaAs);
  Table* rows = run.ctx.areas.area(kAreaDd);
  if (!stock || !rows) return false;

  std::string code = stock_code(run.ctx.areas, run.ctx.fs, *stock, sale->code);
  if (!find_article(run.ctx, *stock, code)) {
    reject(run, line);
    return false;
  }
  const double v = sale->value, q = sale->quantity;
  const double price = platform::divide(v, q);
  const double rate = platform::leading_number(stock->get_string("PODATEK0"));
  const double vat = platform::divide(v * rate, rate + 100);
  // Numbers that overflow a field of the row, of its document line, of the header's totals or of
  // the stock record cannot be posted; the line goes to the error log like an unknown article
  // instead of stopping the run with a data width error.
  if (!std::isfinite(price) || !std::isfinite(vat) ||
      !sale_fits(run, *rows, *stock, price, q, v, vat)) {
    reject(run, line);
    return false;
  }
  const double cena0 = stock->get_number("CENA0");
  run.M_MAG = stock->get_string("MAG");
  run.M_INDEKS = stock->get_string("INDEKS");
  run.P1 += 1;
  if (!append_row(run, *rows, *stock, price, q, v, vat)) {
    run.P1 -= 1;
    reject(run, line);
    return false;
  }
  add_to_running_totals(run, cena0, q, v, vat);
  run.accepted_sales_lines.emplace_back(line);
  return true;
}

}  // namespace rd
