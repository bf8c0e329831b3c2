// Posting a sales file of 1,000 lines into a period with 100,000 stock records and 1,000,000
// document lines (RD_POSTING_BENCH_STOCK / _LINES / _SALES to change them), every index open, in
// milliseconds per sales line, against posting the same file into an empty period in the same run
// (a ratio near 1 shows that no table is read whole), the two taken in turns with the medians
// compared, plus the peak memory. Prints; asserts nothing.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/fakes.h"
#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "posting/sales_document.h"
#include "support/bench_support.h"
#include "wholesale/database.h"

namespace {

using rd::bench::now;
using rd::bench::peak_kib;
using rd::tables::FieldDef;
using rd::tables::Value;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

struct World {
  rd::test::TempDir dir;
  rd::test::FakeClock clock;
  rd::test::ScriptedKeys keys{clock};
  rd::platform::Keyboard keyboard{keys, clock};
  rd::platform::Screen screen;
  rd::test::ScriptedProcesses processes;
  rd::tables::TableEnv env{rd::platform::real_file_system(), clock,
                           [](const rd::platform::RuntimeError& e) {
                             std::fprintf(stderr, "%s\n", e.message().c_str());
                             return rd::platform::ErrorAction::Default;
                           }};
  rd::Context ctx{
      rd::Services{rd::platform::real_file_system(), clock, keyboard, screen, processes}, env};
};

std::unique_ptr<rd::tables::Table> create(World& w, const std::string& name,
                                          const std::vector<FieldDef>& fields) {
  rd::tables::create_table(w.env, name, fields);
  return rd::tables::open_table(w.env, name, "x", true);
}

std::string code_of(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "590%010d", i);
  return buf;
}

// The period with `stock` articles (5 warehouses) and `lines` document lines in `lines / 5`
// documents.
void make_database(World& w, int stock, int lines) {
  auto& fs = rd::platform::real_file_system();
  fs.make_directory("robrd");
  fs.make_directory("24");
  fs.make_directory("24\\05");
  {
    auto t = create(w, "firma", {{"NODB", 'C', 40, 0}, {"NODB1", 'C', 40, 0}, {"BMR", 'C', 5, 0}});
    t->append_blank();
    t->replace("NODB", Value::C("HURTOWNIA"));
    t->replace("BMR", Value::C("05/24"));
  }
  {
    auto t = create(w, "24\\05\\as",
                    {{"MAG", 'C', 1, 0},
                     {"INDEKS", 'C', 8, 0},
                     {"KOD13", 'C', 13, 0},
                     {"NAZWA", 'C', 40, 0},
                     {"JM", 'C', 3, 0},
                     {"CENA0", 'N', 14, 4},
                     {"CENA2", 'N', 14, 2},
                     {"ILOSC", 'N', 15, 3},
                     {"PODATEK0", 'C', 2, 0},
                     {"SWW", 'C', 8, 0},
                     {"B_R_I", 'N', 15, 3},
                     {"B_R_I_SD", 'N', 15, 3},
                     {"DATA_PZ", 'D', 8, 0},
                     {"ILOSC_PZ", 'N', 15, 3},
                     {"ILOSC_SD", 'N', 15, 3},
                     {"DATA_SD", 'D', 8, 0},
                     {"PKWIU", 'C', 14, 0}});
    char buf[32];
    for (int i = 0; i < stock; ++i) {
      t->append_blank();
      t->replace("MAG", Value::C(std::string(1, "12345"[i % 5])));
      std::snprintf(buf, sizeof buf, "%08d", i / 5);
      t->replace("INDEKS", Value::C(buf));
      t->replace("KOD13", Value::C(code_of(i)));
      t->replace("NAZWA", Value::C("ARTYKUL " + std::to_string(i)));
      t->replace("CENA0", Value::N(1 + (i % 997) / 10.0));
      t->replace("ILOSC", Value::N(1000));
      t->replace("PODATEK0", Value::C("23"));
    }
    t->create_index("24\\05\\as", "mag+indeks");
    t->create_index("24\\05\\as2", "DESCEND(kod13+mag)");
    t->create_index("24\\05\\as3", "nazwa");
  }
  const std::vector<FieldDef> doc = {{"R_P", 'C', 1, 0}, {"S_Z", 'C', 1, 0},  {"RD", 'C', 3, 0},
                                     {"NRD", 'C', 8, 0}, {"DATA", 'D', 8, 0}, {"MAG", 'C', 1, 0},
                                     {"KTO", 'C', 1, 0}};
  std::vector<FieldDef> line_fields = doc;
  line_fields.insert(line_fields.end(), {{"LP", 'C', 3, 0},
                                         {"INDEKS", 'C', 8, 0},
                                         {"NAZWA", 'C', 30, 0},
                                         {"JM", 'C', 3, 0},
                                         {"CENA0", 'N', 14, 4},
                                         {"CENA", 'N', 14, 4},
                                         {"NB", 'C', 1, 0},
                                         {"ILOSC", 'N', 15, 3},
                                         {"WARTOSC", 'N', 14, 2},
                                         {"PODATEK0", 'C', 2, 0},
                                         {"PODATEK", 'N', 14, 4},
                                         {"SWW", 'C', 8, 0},
                                         {"PKWIU", 'C', 10, 0}});
  std::vector<FieldDef> header_fields = doc;
  header_fields.insert(header_fields.end(), {{"WARTOSC0", 'N', 14, 4},
                                             {"NETTO", 'N', 14, 4},
                                             {"VAT", 'N', 14, 4},
                                             {"SPZ", 'C', 1, 0},
                                             {"KWOTA", 'N', 14, 2},
                                             {"OPERATOR", 'C', 1, 0},
                                             {"NODB", 'C', 40, 0},
                                             {"R_DATA", 'D', 8, 0},
                                             {"R_CZAS", 'C', 8, 0}});
  const int documents = lines / 5;
  {
    auto t = create(w, "24\\05\\dow", line_fields);
    char buf[32];
    for (int i = 0; i < lines; ++i) {
      t->append_blank();
      t->replace("RD", Value::C("SD "));
      t->replace("NRD", Value::C(rd::document_number_text(1 + i / 5)));
      t->replace("MAG", Value::C(std::string(1, "12345"[i % 5])));
      std::snprintf(buf, sizeof buf, "%08d", (i * 7) % (stock / 5 + 1));
      t->replace("INDEKS", Value::C(buf));
      t->replace("ILOSC", Value::N(1));
    }
    t->create_index("24\\05\\dow1", "rd+nrd");
    t->create_index("24\\05\\dow2", "mag+indeks");
    t->create_index("24\\05\\dow3", "nrd");
  }
  {
    auto t = create(w, "24\\05\\dowod", header_fields);
    for (int d = 0; d < documents; ++d) {
      t->append_blank();
      t->replace("RD", Value::C("SD "));
      t->replace("NRD", Value::C(rd::document_number_text(1 + d)));
    }
    t->create_index("24\\05\\dowod1", "rd+nrd");
    t->create_index("24\\05\\dowod2", "nrd");
  }
  {
    auto t = create(w, "24\\05\\slow", {{"RD", 'C', 3, 0}, {"NRD", 'N', 8, 0}});
    t->append_blank();
    t->replace("RD", Value::C("SD "));
    t->replace("NRD", Value::N(documents));
    t->create_index("24\\05\\slow", "rd");
  }
  {
    auto t = create(w, "24\\05\\pk", {{"RD", 'C', 3, 0}});
    t->create_index("24\\05\\pk", "rd");
  }
  create(w, "rd5471",
         {{"PKASA", 'C', 2, 0},
          {"POPIS", 'C', 26, 0},
          {"PPORT", 'N', 2, 0},
          {"PPREDKOSC", 'N', 5, 0},
          {"PMAG", 'C', 4, 0}});
}

// Posts a sales file of `sales` lines over the stock; seconds taken.
double post(World& w, int stock, int sales) {
  std::string bytes;
  for (int i = 0; i < sales; ++i) {
    bytes += "S;" + code_of((i * 97) % stock) + ";ARTYKUL;" + std::to_string(100 + i % 900) +
             ";1000;0;\r\n";
  }
  rd::platform::real_file_system().write_file("data_out.txt", bytes);
  if (!rd::INIT_DBF(w.ctx)) {
    std::printf("the database did not open\n");
    return 0;
  }
  w.ctx.NR_KASY = "01";
  w.ctx.OPIS = "Stoisko 1";
  w.ctx.PS_MAG = "    ";
  w.ctx.M_DATA = w.clock.today();
  w.ctx.sales_file_new = true;
  double start = now();
  rd::ZROB_SD_WIRA(w.ctx, "data_out.txt");
  double seconds = now() - start;
  rd::ZAMKNIECIE_ZB(w.ctx);
  return seconds;
}

}  // namespace

int main() {
  const int stock = env_int("RD_POSTING_BENCH_STOCK", 100000);
  const int lines = env_int("RD_POSTING_BENCH_LINES", 1000000);
  const int sales = env_int("RD_POSTING_BENCH_SALES", 1000);

  // Both periods stay, each in its own directory; the postings go to them in turns (empty, full,
  // empty, full, empty) and the medians are compared.
  World empty;
  make_database(empty, stock, 0);
  World full;
  double t0 = now();
  make_database(full, stock, lines);
  std::printf("period of %d stock records and %d document lines made in %.1f s\n", stock, lines,
              now() - t0);
  long before = peak_kib();
  auto post_in = [&](World& w) {
    std::filesystem::current_path(w.dir.path());
    return post(w, stock, sales);
  };
  const rd::bench::Paired p = rd::bench::paired(
      2, [&] { return post_in(full); }, [&] { return post_in(empty); });
  std::filesystem::current_path(full.dir.path());
  std::printf("posting %d sales lines, full period:  %.3f s = %.3f ms per line (median of 2)\n",
              sales, p.ours, 1000 * p.ours / sales);
  std::printf("posting %d sales lines, empty period: %.3f s = %.3f ms per line (median of %s)\n",
              sales, p.baseline, 1000 * p.baseline / sales, rd::bench::spread(p.baselines).c_str());
  std::printf("ratio full / empty period:            %.2fx (near 1: no table read whole)\n",
              p.baseline > 0 ? p.ours / p.baseline : 0);
  std::printf("peak memory: %ld KiB (before the posting %ld KiB)\n", peak_kib(), before);
  rd::bench::result("posting ms per sales line, full period vs empty period (median)",
                    1000 * p.ours / sales, 1000 * p.baseline / sales, "ms", peak_kib());
  return 0;
}
