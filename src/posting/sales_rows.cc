// ADD_WIERSZ: one sales line into one row of the sales work table.
#include "posting/sales_rows.h"

#include <cstdio>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "platform/cp852.h"
#include "posting/sales_line.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using tables::Table;
using tables::Value;

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string rtrim(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string company_name(Context& ctx) {
  Table* firma = ctx.areas.area(kAreaFirma);
  if (!firma || firma->eof()) return {};
  return upper_ascii(firma->get_string("NODB") + firma->get_string("NODB1"));
}

// The register's warehouse for the search: the first non-blank character of PS_MAG.
std::string register_warehouse(const Context& ctx) {
  size_t at = ctx.PS_MAG.find_first_not_of(' ');
  return at == std::string::npos ? std::string() : ctx.PS_MAG.substr(at, 1);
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

void reject(Context& ctx, std::string_view line) {
  log_activity(ctx, cp852(" problem z wgraniem odebranej sprzedaży"));
  ctx.BLAD = std::string(line);
  append_error_log(ctx, line);
}

}  // namespace

std::string descend(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
  return out;
}

std::string stock_code(Context& ctx, Table& stock, const std::string& code) {
  std::string bare = rtrim(code);
  if (bare.size() != 5 || !stock.has_field("KOD13")) return code;
  std::string company = company_name(ctx);
  if (company.find("SOKOLAN") != std::string::npos) return code;
  if (company.find("FELUS") == std::string::npos && !FILE_X(ctx, "FELUS.TXT")) return code;
  return "28" + bare + std::string(6, ' ');
}

bool find_article(Context& ctx, Table& stock, const std::string& code) {
  std::string warehouse = register_warehouse(ctx);
  if (ctx.JEST_KOD13) {
    const Value* title = ctx.settings.find("J_NAZWA");
    bool by_warehouse =
        title && upper_ascii(title->str).find("KOD13") != std::string::npos && !warehouse.empty();
    stock.set_order(2);
    return stock.seek(descend(by_warehouse ? code + warehouse : code));
  }
  stock.set_order(1);
  return stock.seek((warehouse.empty() ? "1" : warehouse) + code.substr(0, 8));
}

bool ADD_WIERSZ(Context& ctx, std::string_view line) {
  Routine routine(ctx, "ADD_WIERSZ");
  std::optional<SalesLine> sale = parse_sales_line(line);
  if (!sale) return false;
  Table* stock = ctx.areas.area(kAreaAs);
  Table* rows = ctx.areas.area(kAreaDd);
  if (!stock || !rows) return false;

  std::string code = stock_code(ctx, *stock, sale->code);
  if (!find_article(ctx, *stock, code)) {
    reject(ctx, line);
    return false;
  }
  const double v = sale->value, q = sale->quantity;
  const double price = q == 0 ? 0 : v / q;
  const double rate = leading_number_of(stock->get_string("PODATEK0"));
  const double vat = rate + 100 == 0 ? 0 : v * rate / (rate + 100);
  // Numbers that overflow the work table's fields cannot be posted; the line goes to the error
  // log like an unknown article instead of stopping the run with a data width error.
  if (!fits(price, 14, 4) || !fits(q, 15, 3) || !fits(v, 14, 2) || !fits(vat, 14, 4)) {
    reject(ctx, line);
    return false;
  }
  ctx.M_MAG = stock->get_string("MAG");
  ctx.M_INDEKS = stock->get_string("INDEKS");
  ctx.P1 += 1;

  if (!rows->append_blank()) {
    ctx.P1 -= 1;
    reject(ctx, line);
    return false;
  }
  rows->replace("R_P", Value::C("R"));
  rows->replace("S_Z", Value::C("S"));
  rows->replace("RD", Value::C("SD "));
  rows->replace("NRD", Value::C(ctx.M_NRD));
  rows->replace("DATA", Value::D(ctx.M_DATA));
  rows->replace("MAG", Value::C(ctx.M_MAG));
  rows->replace("LP", Value::C(right_aligned(ctx.P1, 3)));
  rows->replace("KTO", Value::C("O"));
  rows->replace("INDEKS", Value::C(ctx.M_INDEKS));
  for (const char* name : {"NAZWA", "JM", "CENA0", "PODATEK0", "SWW"}) {
    rows->replace(name, stock->get(name));
  }
  if (rows->has_field("PKWIU") && stock->has_field("PKWIU")) {
    rows->replace("PKWIU", stock->get("PKWIU"));
  }
  rows->replace("CENA", Value::N(price));
  rows->replace("NB", Value::C("B"));
  rows->replace("ILOSC", Value::N(q));
  rows->replace("WARTOSC", Value::N(v));
  rows->replace("PODATEK", Value::N(vat));
  rows->replace("BRUTTO", Value::N(v));
  ctx.accepted_sales_lines.emplace_back(line);
  return true;
}

}  // namespace rd
