// A small wholesale database in a temporary directory, and a context over it with fakes, for the
// article upload tests: the company record, the stock table of period 24\05 with its indexes, the
// other period tables INIT_DBF opens (all of the shared wholesale schema), the register table, and
// readers of the ledger, the rejected-articles table and the upload file. The program works through
// a fault-injecting file system that fails nothing until a test arms it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/link.h"
#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "support/fakes.h"
#include "support/fault_fs.h"
#include "support/wholesale_schema.h"
#include "tables/table.h"
#include "tables/work_areas.h"
#include "wholesale/database.h"

namespace rd::test {

struct StockRow {
  std::string mag = "1";
  std::string indeks;
  std::string kod13;
  std::string nazwa;
  platform::Decimal cena2 = 1;
  platform::Decimal cena3 = 0;
  platform::Decimal ilosc = 10;
  std::string podatek0 = "23";
};

struct RegisterRow {
  std::string pkasa;
  std::string popis;
  int port = 1;
  std::string pmag = "    ";
};

struct LedgerRow {
  std::string pkasa, kod13, tekst;
  int licznik = 0;
  bool operator==(const LedgerRow&) const = default;
};

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct DatabaseOptions {
  bool kod13 = true;
  bool cena3 = true;
  std::string company = "HURTOWNIA";
};

class UploadWorld {
 public:
  UploadWorld()
      : keyboard(keys, clock),
        env(faults, clock,
            [this](const platform::RuntimeError& e) {
              errors.push_back(e.message());
              return platform::ErrorAction::Default;
            }),
        ctx(Services{faults, clock, keyboard, screen, processes}, env) {
    ctx.settings.set("J_PTUA", tables::Value::C("23"));
    ctx.settings.set("J_PTUB", tables::Value::C(" 8"));
    ctx.settings.set("J_PTUC", tables::Value::C(" 5"));
    ctx.settings.set("J_PTUD", tables::Value::C(" 0"));
    ctx.settings.set("J_PTUE", tables::Value::C("XX"));
    ctx.settings.set("J_PTUF", tables::Value::C("YY"));
    ctx.settings.set("J_MAG_K", tables::Value::C("K"));
    ctx.settings.set("J_MAG_U", tables::Value::C("U "));
    fs().make_directory("robrd");
  }

  platform::FileSystem& fs() { return platform::real_file_system(); }

  // Creates a table file and fills it; `fill` sets the fields of each appended row.
  template <typename Row, typename Fill>
  void make_table(const std::string& name, const std::vector<tables::FieldDef>& fields,
                  const std::vector<Row>& rows, Fill fill,
                  const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
    ASSERT_TRUE(tables::create_table(env, name, fields)) << name;
    auto t = tables::open_table(env, name, "fill", true);
    ASSERT_TRUE(t) << name;
    for (const Row& row : rows) {
      ASSERT_TRUE(t->append_blank());
      fill(*t, row);
    }
    for (const auto& [file, key] : indexes) ASSERT_TRUE(t->create_index(file, key)) << file;
  }

  // The whole database INIT_DBF opens, with the given stock and registers.
  void make_database(const std::vector<StockRow>& stock, const std::vector<RegisterRow>& registers,
                     const DatabaseOptions& options = {}) {
    using tables::Value;
    fs().make_directory("24");
    fs().make_directory("24\\05");
    ASSERT_TRUE(create_company(env, options.company));
    // Names longer than the article line holds; the second price with three decimals.
    WholesaleOptions schema{.kod13 = options.kod13, .cena3 = options.cena3};
    schema.layout = {{"NAZWA", {"", 'C', 40, 0}}, {"CENA3", {"", 'N', 14, 3}}};
    const TableSchema as = stock_table("24\\05", schema);
    make_table<StockRow>(
        as.file, as.fields, stock,
        [&](tables::Table& t, const StockRow& r) {
          t.replace("MAG", Value::C(r.mag));
          t.replace("INDEKS", Value::C(r.indeks));
          t.replace("NAZWA", Value::C(r.nazwa));
          t.replace("CENA2", Value::N(r.cena2));
          t.replace("ILOSC", Value::N(r.ilosc));
          t.replace("PODATEK0", Value::C(r.podatek0));
          if (options.kod13) t.replace("KOD13", Value::C(r.kod13));
          if (options.cena3) t.replace("CENA3", Value::N(r.cena3));
        },
        as.indexes);
    for (const TableSchema& table : period_tables("24\\05", schema)) {
      if (table.file != as.file) {
        ASSERT_TRUE(create_empty(env, table)) << table.file;
      }
    }
    make_table<RegisterRow>("rd5471",
                            {{"PKASA", 'C', 2, 0},
                             {"POPIS", 'C', 26, 0},
                             {"PPREDKOSC", 'N', 5, 0},
                             {"PPORT", 'N', 2, 0},
                             {"PMAG", 'C', 4, 0}},
                            registers, [](tables::Table& t, const RegisterRow& r) {
                              t.replace("PKASA", Value::C(r.pkasa));
                              t.replace("POPIS", Value::C(r.popis));
                              t.replace("PPREDKOSC", Value::N(9600));
                              t.replace("PPORT", Value::N(r.port));
                              t.replace("PMAG", Value::C(r.pmag));
                            });
  }

  // Opens the database and makes `reg` the current register, as the cycle does.
  void open_for(const RegisterRow& reg) {
    ASSERT_TRUE(INIT_DBF(ctx));
    ctx.NR_KASY = reg.pkasa;
    ctx.OPIS = reg.popis;
    ctx.PORT = reg.port;
    ctx.PS_MAG = reg.pmag;
  }

  // Writes rows into the ledger or the rejected-articles table ("AS5471" / "AS3X"), replacing it.
  void make_article_table(const std::string& name, const std::vector<LedgerRow>& rows) {
    make_table<LedgerRow>(name,
                          {{"PKASA", 'C', 2, 0},
                           {"KOD13", 'C', 13, 0},
                           {"TEKST", 'C', 100, 0},
                           {"LICZNIK", 'N', 5, 0}},
                          rows, [](tables::Table& t, const LedgerRow& r) {
                            t.replace("PKASA", tables::Value::C(r.pkasa));
                            t.replace("KOD13", tables::Value::C(r.kod13));
                            t.replace("TEKST", tables::Value::C(r.tekst));
                            t.replace("LICZNIK", tables::Value::N(r.licznik));
                          });
  }

  // Rows of a table in record order, deleted ones left out; TEKST kept with its blanks.
  std::vector<LedgerRow> read_article_table(const std::string& name) {
    std::vector<LedgerRow> rows;
    auto t = tables::open_table(env, name, "read", false);
    if (!t) return rows;
    for (t->go_top(); !t->eof(); t->skip()) {
      rows.push_back({t->get_string("PKASA"), t->get_string("KOD13"), t->get_string("TEKST"),
                      static_cast<int>(t->get_number("LICZNIK").whole_part())});
    }
    return rows;
  }

  std::string file(const std::string& name) {
    std::string out;
    fs().read_file(name, &out);
    return out;
  }

  // The article lines of the upload file (the header checked and left out).
  std::vector<std::string> upload_lines() {
    std::string bytes = file("data_in.txt");
    std::vector<std::string> lines;
    EXPECT_TRUE(bytes.starts_with("S;I;1; ; ;\r\n")) << bytes;
    if (!bytes.starts_with("S;I;1; ; ;\r\n")) return lines;
    size_t pos = 12;
    while (pos < bytes.size()) {
      size_t end = bytes.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << "last line without CR LF";
        break;
      }
      lines.push_back(bytes.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }

  // The article codes (third field) of the upload lines, in order.
  std::vector<std::string> upload_codes() {
    std::vector<std::string> codes;
    for (const std::string& line : upload_lines()) {
      size_t a = line.find(';', line.find(';') + 1);
      codes.push_back(line.substr(a + 1, line.find(';', a + 1) - a - 1));
    }
    return codes;
  }

  TempDir dir;
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard;
  platform::Screen screen;
  ScriptedProcesses processes;
  std::vector<std::string> errors;
  // The program's file system: the real one, failing only where a test tells it to.
  FaultFileSystem faults{platform::real_file_system()};
  tables::TableEnv env;
  Context ctx;
  Link link{ctx};  // what the running program keeps beside the context
};

}  // namespace rd::test
