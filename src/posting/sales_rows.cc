// ADD_WIERSZ: one sales line into one row of the sales work table.
#include "posting/sales_rows.h"

#include <optional>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/posting_notes.h"
#include "posting/rounding.h"
#include "posting/sales_line.h"
#include "posting/sent_code_forms.h"
#include "tables/key_expression.h"
#include "wholesale/company.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using platform::Decimal;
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
std::string right_aligned(int n, int width) {
  std::string s = std::to_string(n);
  return static_cast<int>(s.size()) > width ? std::string(width, '*')
                                            : std::string(width - s.size(), ' ') + s;
}

// The numeric field `name` of `table`; null when the table is not open or has no such field.
const tables::FieldDef* numeric_field(Table* table, std::string_view name) {
  if (!table) return nullptr;
  const int f = table->field_index(name);
  if (f < 0) return nullptr;
  const tables::FieldDef& field = table->fields()[static_cast<size_t>(f)];
  return field.type == 'N' ? &field : nullptr;
}

// Whether `value` can be stored in the numeric field `name` of `table`; a table that is not open
// or has no such field takes anything.
bool fits_field(Table* table, std::string_view name, const Decimal& value) {
  const tables::FieldDef* field = numeric_field(table, name);
  return !field || value.fixed(field->decimals).size() <= static_cast<size_t>(field->length);
}

// The decimals of the work table's field `name`: how far a quotient stored there is worked out.
int decimals_of(Table& rows, std::string_view name) {
  const tables::FieldDef* field = numeric_field(&rows, name);
  return field ? field->decimals : 0;
}

// The numbers of one sale as the work-table row holds them.
struct SaleNumbers {
  Decimal price, quantity, value, vat;
};

// Whether the row of this sale, its document line, the header's running totals after it and the
// stock record `stock` all take its numbers: a value too wide for a field would stop the
// unattended run with a data width error and store asterisks.
bool sale_fits(const PostingRun& run, Table& rows, Table& stock, const SaleNumbers& sale) {
  Table* lines = run.ctx.areas.area(kAreaDow);
  Table* headers = run.ctx.areas.area(kAreaDowod);
  const Decimal cena0 = stock.get_number("CENA0");
  for (Table* t : {&rows, lines}) {
    if (!fits_field(t, "CENA", sale.price) || !fits_field(t, "ILOSC", sale.quantity) ||
        !fits_field(t, "WARTOSC", sale.value) || !fits_field(t, "PODATEK", sale.vat) ||
        !fits_field(t, "BRUTTO", sale.value) || !fits_field(t, "CENA0", cena0)) {
      return false;
    }
  }
  if (!fits_field(headers, "WARTOSC0",
                  run.M_WARTOSC0 + NEWROUND(sale.quantity * stored_in(rows, "CENA0", cena0), 2)) ||
      !fits_field(headers, "NETTO", run.M_NETTO + sale.value - sale.vat) ||
      !fits_field(headers, "VAT", run.M_VAT + sale.vat) ||
      !fits_field(headers, "KWOTA", run.M_WPLATA + sale.value)) {
    return false;
  }
  for (const char* added : {"B_R_I", "B_R_I_SD", "ILOSC_SD"}) {
    if (stock.has_field(added) &&
        !fits_field(&stock, added, stock.get_number(added) + sale.quantity)) {
      return false;
    }
  }
  return fits_field(&stock, "ILOSC", stock.get_number("ILOSC") - sale.quantity);
}

// The header's running totals with the row of this sale.
void add_to_running_totals(PostingRun& run, const Decimal& cena0, const SaleNumbers& sale) {
  run.M_WARTOSC0 += NEWROUND(sale.quantity * cena0, 2);
  run.M_NETTO += sale.value - sale.vat;
  run.M_VAT += sale.vat;
  run.M_WPLATA += sale.value;
}

// Appends the work-table row P1 of the sale of the stock record `stock` (the article M_MAG,
// M_INDEKS), written whole in one write: a failed write leaves no row without its amounts. False
// when it could not be appended; a row that reached the file all the same (its index key could
// not be written) is marked deleted, as the posting passes over deleted rows.
bool append_row(const PostingRun& run, Table& rows, Table& stock, const SaleNumbers& sale) {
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
  values.insert(values.end(), {{"CENA", Value::N(sale.price)},
                               {"NB", Value::C("B")},
                               {"ILOSC", Value::N(sale.quantity)},
                               {"WARTOSC", Value::N(sale.value)},
                               {"PODATEK", Value::N(sale.vat)},
                               {"BRUTTO", Value::N(sale.value)}});
  const uint32_t before = rows.record_count();
  if (rows.append_record(values)) return true;
  if (rows.record_count() > before && rows.go_to(before + 1)) rows.delete_record();
  return false;
}

// The unit price P = V / Q (0 when Q is 0) and the VAT contained in the value T = V x r / (r +
// 100), r the number PODATEK0 of the stock record starts with ("ZW" gives 0), each worked out to
// the decimals of its work-table field; the quantity and value as their fields store them.
SaleNumbers sale_numbers(Table& rows, Table& stock, const SalesLine& sale) {
  const Decimal rate =
      Decimal::leading(stock.get_string("PODATEK0")).value_or(Decimal());  // two characters
  SaleNumbers n;
  n.quantity = stored_in(rows, "ILOSC", sale.quantity);
  n.value = stored_in(rows, "WARTOSC", sale.value);
  n.price = Decimal::divide(sale.value, sale.quantity, decimals_of(rows, "CENA"));
  n.vat = Decimal::divide(sale.value * rate, rate + 100, decimals_of(rows, "PODATEK"));
  return n;
}

// A sales line not posted: announced, kept in BLAD and named in the error log (after the note
// `title`, `text` when `title` is not empty).
void reject(PostingRun& run, std::string_view line, std::string_view title = {},
            std::string_view text = {}) {
  run.log.add(cp852(" problem z wgraniem odebranej sprzedaży"));
  run.BLAD = std::string(line);
  name_unposted_sale(run, line, title, text);
}

// The article of the sold code `written` (as parsed) when it was not found as `tried`: looked up
// in every other form the article line can have sent it under (sent_code_forms.h), with the
// register's warehouse rules of find_article. True, the stock table on the article, when exactly
// one form finds one; when two forms find articles the sale could be either, and none is taken.
bool find_by_sent_forms(PostingRun& run, Table& stock, const std::string& written,
                        const std::string& tried) {
  if (!run.ctx.JEST_KOD13 || !stock.has_field("KOD13")) return false;  // codes are the index
  const bool short_codes =
      rtrim(written).size() == 5 && short_in_store_codes(run.ctx.fs, company_name(run.ctx.areas));
  uint32_t found = 0;
  for (const std::string& form : sent_code_forms(written, short_codes)) {
    if (form == tried || !find_article(run.ctx, stock, form)) continue;
    if (found != 0) return false;
    found = stock.recno();
  }
  return found != 0 && stock.go_to(found);
}

}  // namespace

Decimal stored_in(Table& table, std::string_view name, const Decimal& value) {
  const tables::FieldDef* field = numeric_field(&table, name);
  return field ? value.rounded(field->decimals) : value;
}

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
  if (!sale) {
    // A line with the first three ";" of a sale that cannot be read whole is named, not passed
    // over: it may be a sale.
    if (unreadable_sales_line(line)) {
      reject(run, line, cp852("Wiersz nieczytelny"),
             unreadable_reason(line) + cp852(" - sprzedaż poniżej nie wgrana"));
    }
    return false;
  }
  Table* stock = run.ctx.areas.area(kAreaAs);
  Table* rows = run.ctx.areas.area(kAreaDd);
  if (!stock || !rows) return false;

  std::string code = stock_code(run.ctx.areas, run.ctx.fs, *stock, sale->code);
  if (!find_article(run.ctx, *stock, code) && !find_by_sent_forms(run, *stock, sale->code, code)) {
    reject(run, line);
    return false;
  }
  // Numbers that cannot be held, or that overflow a field of the row, of its document line, of
  // the header's totals or of the stock record, cannot be posted; the line goes to the error log
  // like an unknown article instead of stopping the run with a data width error.
  std::optional<SaleNumbers> numbers;
  if (sale->numbers_held) {
    try {
      numbers = sale_numbers(*rows, *stock, *sale);
      if (!sale_fits(run, *rows, *stock, *numbers)) numbers.reset();
    } catch (const platform::DecimalOverflow&) {
      numbers.reset();
    }
  }
  if (!numbers) {
    reject(run, line);
    return false;
  }
  const Decimal cena0 = stored_in(*rows, "CENA0", stock->get_number("CENA0"));
  run.M_MAG = stock->get_string("MAG");
  run.M_INDEKS = stock->get_string("INDEKS");
  run.P1 += 1;
  if (!append_row(run, *rows, *stock, *numbers)) {
    run.P1 -= 1;
    reject(run, line);
    return false;
  }
  add_to_running_totals(run, cena0, *numbers);
  run.accepted_sales_lines.emplace_back(line);
  return true;
}

}  // namespace rd
