// A small wholesale database for the posting tests, in a temporary working directory: the company
// record, the period 24\05 with the stock, document line, document header, document-kind and pk
// tables and their indexes (the shared wholesale schema), the register table, and a context over
// fakes opened by INIT_DBF as the cycle does. Optional fields are chosen per test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/link.h"
#include "core/context.h"
#include "exchange/activity_log.h"
#include "exchange/exchange_files.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "posting/posting_run.h"
#include "posting/sales_document.h"
#include "support/fakes.h"
#include "support/wholesale_schema.h"
#include "tables/table.h"
#include "tables/work_areas.h"
#include "wholesale/database.h"

namespace rd::test {

struct Article {
  std::string mag = "1";
  std::string indeks = "";
  std::string kod13 = "";
  std::string nazwa = "ARTYKUL";
  platform::Decimal cena0 = 1;
  std::string podatek0 = "23";
  platform::Decimal ilosc = 100;
  platform::Decimal ilosc_pz = 0;  // with the PZ fields
  int64_t data_pz = 0;             // Julian day, 0 = empty
  platform::Decimal ilosc_sd = 0;
  std::string pkwiu = "";
};

struct PostingOptions {
  bool kod13 = true;
  bool pz_fields = true;     // B_R_I_SD, DATA_PZ, ILOSC_PZ, ILOSC_SD, DATA_SD
  bool pkwiu = true;         // PKWIU in stock and document lines
  bool posting_time = true;  // R_DATA, R_CZAS in the headers
  bool sd_kind = true;       // the "SD " record in slow
  int64_t counter = 123;
  std::vector<int> headers;  // existing "SD " headers by number
  std::string company = "HURTOWNIA";
  int total_decimals = 4;  // decimals of the header totals WARTOSC0, NETTO, VAT
};

inline constexpr const char* kPeriod = "24\\05";

class PostingWorld {
 public:
  // `files`, when given, is the file system of the context (a fault-injecting one); the world's
  // own setup and checks use the real one.
  explicit PostingWorld(bool make_robrd = true, platform::FileSystem* files = nullptr)
      : keyboard(keys, clock),
        env(files ? *files : platform::real_file_system(), clock,
            [this](const platform::RuntimeError& e) {
              errors.push_back(e.message());
              return platform::ErrorAction::Default;
            }),
        ctx(Services{files ? *files : platform::real_file_system(), clock, keyboard, screen,
                     processes},
            env) {
    if (make_robrd) fs().make_directory("robrd");
  }

  platform::FileSystem& fs() { return platform::real_file_system(); }

  void make(const std::vector<Article>& stock, const PostingOptions& o = {}) {
    using tables::Value;
    options = o;
    fs().make_directory("24");
    fs().make_directory(kPeriod);
    WholesaleOptions schema{.kod13 = o.kod13,
                            .pkwiu = o.pkwiu,
                            .pz_fields = o.pz_fields,
                            .posting_time = o.posting_time};
    EXPECT_TRUE(create_company(env, o.company));
    {
      // Names and classification codes longer than the document lines hold.
      WholesaleOptions wide = schema;
      wide.layout = {{"NAZWA", {"", 'C', 40, 0}}, {"PKWIU", {"", 'C', 14, 0}}};
      const TableSchema as = stock_table(kPeriod, wide);
      auto t = create(as);
      for (const Article& a : stock) {
        t->append_blank();
        t->replace("MAG", Value::C(a.mag));
        t->replace("INDEKS", Value::C(a.indeks));
        t->replace("NAZWA", Value::C(a.nazwa));
        t->replace("JM", Value::C("szt"));
        t->replace("CENA0", Value::N(a.cena0));
        t->replace("PODATEK0", Value::C(a.podatek0));
        t->replace("SWW", Value::C("SWW1"));
        t->replace("ILOSC", Value::N(a.ilosc));
        if (o.kod13) t->replace("KOD13", Value::C(a.kod13));
        if (o.pkwiu) t->replace("PKWIU", Value::C(a.pkwiu));
        if (o.pz_fields) {
          t->replace("DATA_PZ", Value::D(a.data_pz));
          t->replace("ILOSC_PZ", Value::N(a.ilosc_pz));
          t->replace("ILOSC_SD", Value::N(a.ilosc_sd));
        }
      }
      EXPECT_TRUE(build_indexes(*t, as));
    }
    EXPECT_TRUE(create_empty(env, document_line_table(kPeriod, schema)));
    {
      // Totals kept with the decimals asked for, the operator in one character.
      WholesaleOptions totals = schema;
      totals.layout = {{"WARTOSC0", {"", 'N', 14, o.total_decimals}},
                       {"NETTO", {"", 'N', 14, o.total_decimals}},
                       {"VAT", {"", 'N', 14, o.total_decimals}},
                       {"OPERATOR", {"", 'C', 1, 0}}};
      const TableSchema dowod = document_header_table(kPeriod, totals);
      auto t = create(dowod);
      for (int n : o.headers) {
        t->append_blank();
        t->replace("RD", Value::C("SD "));
        t->replace("NRD", Value::C(document_number_text(n)));
      }
      EXPECT_TRUE(build_indexes(*t, dowod));
    }
    {
      const TableSchema slow = document_kind_table(kPeriod, schema);
      auto t = create(slow);
      t->append_blank();
      t->replace("RD", Value::C("PZ "));
      t->replace("NRD", Value::N(7));
      if (o.sd_kind) {
        t->append_blank();
        t->replace("RD", Value::C("SD "));
        t->replace("NRD", Value::N(o.counter));
      }
      EXPECT_TRUE(build_indexes(*t, slow));
    }
    EXPECT_TRUE(create_empty(env, customer_table(kPeriod, schema)));
    {
      auto t = create("rd5471", {{"PKASA", 'C', 2, 0},
                                 {"POPIS", 'C', 26, 0},
                                 {"PPREDKOSC", 'N', 5, 0},
                                 {"PPORT", 'N', 2, 0},
                                 {"PMAG", 'C', 4, 0}});
      t->append_blank();
      t->replace("PKASA", Value::C("01"));
      t->replace("POPIS", Value::C("Stoisko 1"));
      t->replace("PPORT", Value::N(1));
    }
  }

  // Opens the database as the cycle does and makes register 01 current.
  void open() {
    ASSERT_TRUE(INIT_DBF(ctx));
    ctx.NR_KASY = "01";
    ctx.OPIS = "Stoisko 1" + std::string(17, ' ');
    ctx.PORT = 1;
    ctx.PS_MAG = "    ";
    run.M_DATA = clock.today();
  }

  // Writes the sales file and posts it as after a readout that wrote it.
  bool post(const std::vector<std::string>& lines) {
    write_sales(lines);
    return ZROB_SD_WIRA(run, "data_out.txt", true);
  }

  void write_sales(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    fs().write_file(std::string(kSalesFile), bytes);
  }

  std::string file(const std::string& name) {
    std::string out;
    fs().read_file(name, &out);
    return out;
  }

  // All visible records of a period table (fields as text: C raw, N as number, D as Julian).
  using Record = std::map<std::string, tables::Value>;
  std::vector<Record> records(const std::string& table) {
    std::vector<Record> out;
    auto t = tables::open_table(env, path(table), "peek", false);
    if (!t) return out;
    for (t->go_top(); !t->eof(); t->skip()) {
      Record r;
      for (const auto& f : t->fields()) r[f.name] = t->get(f.name);
      out.push_back(std::move(r));
    }
    return out;
  }

  int64_t counter() {
    for (auto& r : records("slow")) {
      if (r["RD"].str == "SD ") return r["NRD"].num.whole_part();
    }
    return -1;
  }

  // The activity-log lines without their time (TEKST[1..LINIA]).
  std::vector<std::string> activity() {
    std::vector<std::string> out;
    for (int i = 1; i <= std::min(link.log.LINIA, 15); ++i)
      out.push_back(link.log.TEKST[i].substr(8));
    return out;
  }

  static std::string path(const std::string& table) { return std::string(kPeriod) + "\\" + table; }

  TempDir dir;
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard;
  platform::Screen screen;
  ScriptedProcesses processes;
  std::vector<std::string> errors;
  tables::TableEnv env;
  Context ctx;
  Link link{ctx};                 // what the running program keeps beside the context
  PostingRun run{ctx, link.log};  // the posting run of post(), dated by open()
  PostingOptions options;

 private:
  std::unique_ptr<tables::Table> create(const std::string& name,
                                        const std::vector<tables::FieldDef>& fields) {
    return create(TableSchema{name, fields, {}});
  }
  std::unique_ptr<tables::Table> create(const TableSchema& schema) {
    auto t = create_table(env, schema);
    EXPECT_TRUE(t) << schema.file;
    return t;
  }
};

inline std::string rtrim_copy(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A sales line as the driver writes it: two tag characters, code, name, value in hundredths,
// quantity in thousandths.
inline std::string sale(const std::string& code, const std::string& value,
                        const std::string& quantity) {
  return "S;" + code + ";NAZWA;" + value + ";" + quantity + ";0;";
}

}  // namespace rd::test
