// Writing the sample database: tables are created and filled in exclusive use, then indexed (one
// bulk build per index instead of keeping indexes current during the fill).
#include "sample_writer.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "core/context.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "sample_articles.h"
#include "sample_catalogue.h"
#include "table_file_writer.h"
#include "tables/mem_file.h"
#include "tables/work_areas.h"

namespace sampledb {

namespace {

using rd::tables::Table;
using rd::tables::Value;

// Fills a sample database from generated data: the company table and the settings file go into the
// working directory, the other tables into a "YY/MM" directory below it. write_database runs the
// steps in order and stops at the first failure. The steps that fill tables share one Writer,
// which owns the table environment and keeps the first error text. Stock has to come before
// documents, because it collects the rows from which document lines are drawn. Stock rows go
// through TableFileWriter; the other tables are filled record by record through Writer::add.
int days_in_month(int year, int month) {
  int64_t first = rd::platform::julian_from_ymd(year, month, 1);
  // The length is the gap between two first days, so leap years need no rule of their own: 1 March
  // 2024 minus 1 February 2024 gives 29. December takes 1 January of the next year, as there is no
  // month 13.
  int64_t next = month == 12 ? rd::platform::julian_from_ymd(year + 1, 1, 1)
                             : rd::platform::julian_from_ymd(year, month + 1, 1);
  return static_cast<int>(next - first);
}

// Pads with blanks on the left, so numbers held as text sort in numeric order: right(7, 3) gives
// two blanks and "7". A number wider than width is not cut.
std::string right(long long n, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*lld", width, n);
  return text;
}

// No keys: the tool never waits for anyone.
class NoKeys : public rd::platform::KeySource {
 public:
  int next_key(double) override { return 0; }
};

class Writer {
 public:
  // The callback captures this, so a Writer must stay at one address while its environment is in
  // use; the steps take it by reference.
  Writer()
      : env_(rd::platform::real_file_system(), rd::platform::real_clock(),
             [this](const rd::platform::RuntimeError& e) {
               // The first message wins. The table layer's own text therefore survives the more
               // general one that fail() offers afterwards.
               if (error_.empty()) error_ = e.message();
               return rd::platform::ErrorAction::Default;
             }) {}

  const std::string& error() const { return error_; }
  rd::tables::TableEnv& env() { return env_; }

  // Creates the table anew and opens it for exclusive use.
  std::unique_ptr<Table> create(const std::string& name,
                                const std::vector<rd::tables::FieldDef>& fields) {
    if (!rd::tables::create_table(env_, name, fields)) return fail(name, "cannot be created");
    auto table = rd::tables::open_table(env_, name, name, true);
    if (!table) return fail(name, "cannot be opened");
    return table;
  }

  bool index(Table& table, const std::string& dir, const std::vector<IndexDef>& indexes) {
    for (const IndexDef& ix : indexes) {
      if (!table.create_index(dir + ix.file, ix.expression)) {
        fail(dir + ix.file, "index " + ix.expression + " cannot be built");
        return false;
      }
    }
    return true;
  }

  // Appends a record and fills its fields; false at the first failure.
  bool add(Table& table, std::initializer_list<std::pair<const char*, Value>> values) {
    // The new record is in the table before its fields are set, so a false result can leave a
    // partly filled row behind.
    if (!table.append_blank()) return fail_bool(table.path(), "append failed");
    for (const auto& [name, value] : values) {
      if (!table.replace(name, value)) return fail_bool(table.path(), std::string("field ") + name);
    }
    return true;
  }

  // Public because the write_ functions report failures of their own, such as those of
  // TableFileWriter, through the same first-error rule.
  bool fail_bool(const std::string& what, const std::string& why) {
    fail(what, why);
    return false;
  }

 private:
  // Returns a null table so that create() can record the error and return in one statement.
  std::unique_ptr<Table> fail(const std::string& what, const std::string& why) {
    if (error_.empty()) error_ = what + ": " + why;
    return nullptr;
  }
  // Declared before env_, so it is constructed before the callback can run and destroyed after the
  // environment.
  std::string error_;
  rd::tables::TableEnv env_;
};

Value C(const std::string& s) { return Value::C(s); }
// The sample figures are made as doubles; each is stored as the shortest decimal that reads back as
// it (the figure the generator meant), then rounded to its field by the table layer.
Value N(double n) { return Value::N(rd::platform::Decimal::from_double(n).value_or(0)); }
Value D(int64_t julian) { return Value::D(julian); }

bool write_company(Writer& w, const Options& o) {
  auto t = w.create("firma", firma_fields());
  if (!t) return false;
  char bmr[8];
  // Month first here, "01/24" for January 2024, while the period directory is year first, "24/01".
  std::snprintf(bmr, sizeof bmr, "%02d/%02d", o.month, o.year % 100);
  return w.add(*t, {{"NODB", C(rd::cp852("HURTOWNIA SPOŻYWCZA \"POD LIPAMI\""))},
                    {"NODB1", C(rd::cp852(" SP. Z O.O. KRAKÓW"))},
                    {"ADRES", C(rd::cp852("UL. DŁUGA 15, 31-147 KRAKÓW"))},
                    {"NIP", C("676-000-54-71")},
                    {"REGON", C("351234567")},
                    {"BMR", C(bmr)},
                    {"DATA_OTW", D(rd::platform::julian_from_ymd(o.year, 1, 1))}});
}

// The stock table, written in one pass and then indexed; keeps a few rows for the documents.
bool write_stock(Writer& w, const Options& o, const std::string& dir, Summary* summary,
                 std::vector<StockRow>* sample) {
  TableFileWriter out;
  std::string error;
  if (!out.create(rd::platform::real_file_system(), dir + "as.dbf", stock_fields(o.with_kod13),
                  rd::platform::real_clock().today(), &error)) {
    return w.fail_bool(dir + "as", error);
  }
  ArticleMaker maker(o.seed, rd::platform::julian_from_ymd(o.year, o.month, 1),
                     days_in_month(o.year, o.month));
  for (int i = 0; i < o.articles; ++i) {
    for (const StockRow& r : maker.rows(i)) {
      out.new_record();
      // The chain stops at the first refused value. KOD13 is set under the same option that is
      // passed to stock_fields and stock_indexes, because set() refuses a name the table does not
      // have.
      bool ok = out.set("MAG", C(r.mag)) && out.set("INDEKS", C(r.indeks)) &&
                out.set("NAZWA", C(r.nazwa)) && out.set("JM", C(r.jm)) &&
                out.set("CENA0", N(r.cena0)) && out.set("CENA1", N(r.cena1)) &&
                out.set("CENA2", N(r.cena2)) && out.set("CENA3", N(r.cena3)) &&
                out.set("PODATEK0", C(r.podatek0)) && out.set("SWW", C(r.sww)) &&
                out.set("PKWIU", C(r.pkwiu)) && out.set("ILOSC", N(r.ilosc)) &&
                out.set("B_R_I", N(0)) && out.set("B_R_I_SD", N(0)) && out.set("ILOSC_SD", N(0)) &&
                out.set("DATA_PZ", D(r.data_pz)) && out.set("ILOSC_PZ", N(r.ilosc_pz)) &&
                out.set("DOSTAWCA", C(r.dostawca)) && out.set("STAN_MIN", N(r.stan_min)) &&
                (!o.with_kod13 || out.set("KOD13", C(r.kod13)));
      if (!ok) return w.fail_bool(dir + "as", "a stock value does not fit its field");
      // Deleted rows are still written and counted in stock_rows; they are just kept out of the
      // sample.
      if (r.deleted) out.mark_deleted();
      ++summary->stock_rows;
      // Documents are made for warehouse "1" and priced from CENA2, so the sample takes live rows
      // of that warehouse with a price above zero. It stops at the first 400 found.
      if (!r.deleted && r.cena2 > 0 && sample->size() < 400 && r.mag == "1") sample->push_back(r);
    }
  }
  // finish() stores the final record count and closes the exclusively opened file; both must
  // happen before the table layer opens it to build the indexes.
  if (!out.finish(&error)) return w.fail_bool(dir + "as", error);
  auto t = rd::tables::open_table(w.env(), dir + "as", "as", true);
  if (!t) return w.fail_bool(dir + "as", "cannot be opened");
  return w.index(*t, dir, stock_indexes(o.with_kod13));
}

struct DocumentKind {
  // Three characters including the trailing blank; the comparisons with "SD " below depend on it.
  const char* rd;
  const char* name;  // UTF-8
  // With 0 the kind still gets its row in the kinds table, but no documents.
  int count;         // documents made up in the period
  const char* s_z;
};

const DocumentKind kKinds[] = {
    {"SD ", "SPRZEDAŻ DETALICZNA", 12, "S"}, {"FV ", "FAKTURA VAT", 10, "S"},
    {"PZ ", "PRZYJĘCIE ZEWNĘTRZNE", 5, "Z"}, {"WZ ", "WYDANIE ZEWNĘTRZNE", 0, "S"},
    {"KP ", "KASA PRZYJMIE", 0, "S"},        {"KW ", "KASA WYDA", 0, "S"},
};

// The result is a percentage. atof skips the leading blank, so " 8" gives 8.
double rate_of(const std::string& vat) {
  return (vat == "ZW" || vat == " 0") ? 0 : std::atof(vat.c_str());
}

bool write_documents(Writer& w, const Options& o, const std::string& dir,
                     const std::vector<StockRow>& sample, Summary* summary) {
  // Each later table is created only if the one before it succeeded, so the single check of kinds
  // covers all three.
  auto lines = w.create(dir + "dow", document_line_fields());
  auto headers = lines ? w.create(dir + "dowod", document_header_fields()) : nullptr;
  auto kinds = headers ? w.create(dir + "slow", document_kind_fields()) : nullptr;
  if (!kinds) return false;
  std::mt19937 random(o.seed + 1);
  // Gives 0 to n - 1, so n must be at least 1. An added or removed call shifts the later picks and
  // so changes the documents that follow.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  int days = days_in_month(o.year, o.month);
  int64_t first = rd::platform::julian_from_ymd(o.year, o.month, 1);
  const std::vector<std::string>& customers = ArticleMaker::supplier_codes();

  for (const DocumentKind& kind : kKinds) {
    // Without sample rows there is nothing to pick from, so no documents are made; the kind rows
    // are still written.
    int made = sample.empty() ? 0 : kind.count;
    for (int n = 1; n <= made; ++n) {
      // Integer division spreads the documents over the month in date order, starting on its first
      // day. Five documents in 31 days get the offsets 0, 6, 12, 18 and 24.
      int64_t date = first + std::min(days - 1, (n - 1) * days / std::max(1, made));
      std::string nrd = right(n, 8);
      // pick(6) needs at least six supplier codes. Kind "SD " carries no customer and uses up no
      // pick.
      std::string odb = std::string(kind.rd) == "SD " ? "" : customers[pick(6)];
      double value0 = 0, net = 0, vat = 0, gross = 0;
      int line_count = 1 + pick(8);
      std::string mag = "1";
      for (int lp = 1; lp <= line_count; ++lp) {
        const StockRow& r = sample[pick(static_cast<int>(sample.size()))];
        // Goods sold by "kg" get 0.001 to 3.000 in steps of a thousandth, others 1 to 12 whole
        // units.
        double qty = r.jm == rd::cp852("kg") ? (1 + pick(3000)) / 1000.0 : 1 + pick(12);
        double g = std::round(r.cena2 * qty * 100) / 100;
        double rate = rate_of(r.podatek0);
        // The price includes tax, so the tax is taken out of the gross value: 10.00 at 23 gives 10
        // * 23 / 123, about 1.87. It stays unrounded in the running sum.
        double t = g * rate / (100 + rate);
        value0 += qty * r.cena0;
        gross += g;
        vat += t;
        // CENA is worked back from the rounded value and can differ from CENA2: 0.003 kg at 9.99
        // rounds to 0.03, which gives a CENA of 10.
        if (!w.add(*lines, {{"R_P", C("R")},         {"S_Z", C(kind.s_z)},
                            {"RD", C(kind.rd)},      {"NRD", C(nrd)},
                            {"DATA", D(date)},       {"MAG", C(mag)},
                            {"LP", C(right(lp, 3))}, {"KTO", C("O")},
                            {"ODB", C(odb)},         {"INDEKS", C(r.indeks)},
                            {"NAZWA", C(r.nazwa)},   {"JM", C(r.jm)},
                            {"CENA0", N(r.cena0)},   {"CENA", N(qty ? g / qty : 0)},
                            {"NB", C("B")},          {"ILOSC", N(qty)},
                            {"WARTOSC", N(g)},       {"PODATEK0", C(r.podatek0)},
                            {"PODATEK", N(t)},       {"SWW", C(r.sww)},
                            {"PKWIU", C(r.pkwiu)}})) {
          return false;
        }
      }
      // Net is the remainder, so net and tax add up to gross before the fields round them. The
      // header follows its lines because these totals are known only now.
      net = gross - vat;
      std::string nodb =
          std::string(kind.rd) == "SD " ? rd::cp852("KASA 01 SKLEP PARTER COM1") : std::string();
      if (!w.add(*headers, {{"R_P", C("R")},
                            {"S_Z", C(kind.s_z)},
                            {"RD", C(kind.rd)},
                            {"NRD", C(nrd)},
                            {"DATA", D(date)},
                            {"MAG", C(mag)},
                            {"KTO", C("O")},
                            {"ODB", C(odb)},
                            {"WARTOSC0", N(value0)},
                            {"NETTO", N(net)},
                            {"VAT", N(vat)},
                            {"SPZ", C("G")},
                            {"KWOTA", N(gross)},
                            {"OPERATOR", C(" ")},
                            {"NODB", C(nodb)},
                            {"R_DATA", D(date)},
                            {"R_CZAS", C("12:00:00")}})) {
        return false;
      }
      ++summary->documents;
    }
    // Numbering starts at 1 for each kind, so made is also the last number used.
    if (!w.add(*kinds, {{"RD", C(kind.rd)},
                        {"NAZWA", C(rd::cp852(kind.name))},
                        {"NRD", N(made)},
                        {"S_Z", C(kind.s_z)}})) {
      return false;
    }
  }
  return w.index(*lines, dir, document_line_indexes()) &&
         w.index(*headers, dir, document_header_indexes()) &&
         w.index(*kinds, dir, document_kind_indexes());
}

bool write_customers(Writer& w, const std::string& dir) {
  auto t = w.create(dir + "pk", customer_fields());
  if (!t) return false;
  // Paired by position with supplier_codes(), so that list must not be longer than these six
  // names.
  const char* names[] = {"PIEKARNIA \"KŁOS\" S.C.",      "MLECZARNIA ŁOWICZ SPÓŁDZIELNIA",
                         "ZAKŁADY MIĘSNE SOKOŁÓW",       "BROWAR ŻYWIEC S.A.",
                         "HURTOWNIA CHEMII \"ŚNIEŻKA\"", "SKLEP \"U BASI\" BARBARA NOWAK"};
  const std::vector<std::string>& codes = ArticleMaker::supplier_codes();
  for (size_t i = 0; i < codes.size(); ++i) {
    // The figures follow from i: for i = 3 the house number is 24, RABAT 2.5 and LIMIT 20000.
    if (!w.add(*t, {{"KOD", C(codes[i])},
                    {"NAZWA", C(rd::cp852(names[i]))},
                    {"ADRES", C(rd::cp852("UL. POLNA " + std::to_string(3 + 7 * i) + ", KRAKÓW"))},
                    {"NIP", C("676-" + std::to_string(100 + i) + "-00-0" + std::to_string(i))},
                    {"RABAT", N(i % 3 == 0 ? 2.5 : 0)},
                    {"LIMIT", N(5000.0 * (1 + i))}})) {
      return false;
    }
  }
  return w.index(*t, dir, customer_indexes());
}

// "parametr.mem": the wholesale program's settings, the VAT groups set to the usual rates.
bool write_settings(Writer& w) {
  // A Context needs a full set of services, though just its settings are used here.
  NoKeys keys;
  rd::platform::Keyboard keyboard(keys, rd::platform::real_clock());
  rd::platform::Screen screen;
  rd::Context ctx(rd::Services{rd::platform::real_file_system(), rd::platform::real_clock(),
                               keyboard, screen, rd::platform::real_process_runner()},
                  w.env());
  // Defaults come first, so that the groups set below replace them.
  rd::create_default_settings(ctx.settings);
  const char* groups[][2] = {{"J_PTUA", "23"}, {"J_PTUB", " 8"}, {"J_PTUC", " 5"}, {"J_PTUD", " 0"},
                             {"J_PTUE", " 0"}, {"J_PTUF", " 0"}, {"J_PTUZ", "ZW"}};
  for (const auto& g : groups) ctx.settings.set(g[0], Value::C(g[1]));
  return rd::tables::save_mem(rd::platform::real_file_system(), rd::kSettingsFile, ctx.settings,
                              "J_*");
}

}  // namespace

bool write_database(const Options& options, Summary* summary, std::string* error) {
  Writer w;
  char period[8];
  std::snprintf(period, sizeof period, "%02d/%02d", options.year % 100, options.month);
  summary->period_dir = period;
  std::error_code ec;
  // The slash in period makes two nested levels, and both are created if needed. Directories that
  // already exist are no error.
  std::filesystem::create_directories(period, ec);
  if (ec) {
    *error = std::string("cannot make the period directory ") + period + ": " + ec.message();
    return false;
  }
  std::string dir = std::string(period) + "/";
  std::vector<StockRow> sample;
  bool ok = write_company(w, options) && write_stock(w, options, dir, summary, &sample) &&
            write_documents(w, options, dir, sample, summary) && write_customers(w, dir);
  // write_settings does not report through the Writer, so its failure gets its message here.
  if (ok && !write_settings(w)) {
    *error = "parametr.mem cannot be written";
    return false;
  }
  // Covers a step that failed without leaving a text in the Writer.
  if (!ok) *error = w.error().empty() ? "a table could not be written" : w.error();
  return ok;
}

}  // namespace sampledb
