// The article build on a stock table of 100,000 rows (RD_UPLOAD_BENCH_ROWS to change it), each
// build in a cycle of its own as the program runs it (database opened, built, closed), against
// copying the same stock table twice with `cp`, the baseline timed several times around our
// figures in the same run with the medians reported; one whole cycle in which nine registers get
// their whole article list (the first fill), against the same cycle with nothing changed and
// against the 3 s goal; one whole cycle serving ten registers with nothing changed, against the
// 1 s goal. Plus the peak memory the builds add to the program, against the stock table's size.
// Prints; asserts nothing.
//
//   upload_bench --files DIR   instead runs a small fixed run whose files two builds can compare
//                              byte for byte (scripts/article-bytes.sh): three cycles of three
//                              registers with different warehouse settings, stock prices and names
//                              changed between the first and the second cycle; every upload file
//                              written is kept, and DIR gets the whole working directory.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/support/fakes.h"
#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/file_system.h"
#include "support/bench_support.h"
#include "support/bench_world.h"
#include "support/wholesale_schema.h"
#include "tables/work_areas.h"
#include "upload/article_build.h"
#include "wholesale/database.h"

namespace {

using rd::bench::now;
using rd::bench::peak_kib;
using rd::bench::World;

// What the builds keep from one to the next, held for the whole run as the program holds it.
rd::ArticleBuildCache build_cache;

// The database INIT_DBF opens, with `rows` stock rows in 5 warehouses and 10 registers.
void make_database(World& w, int rows) {
  using rd::tables::Value;
  auto& fs = rd::platform::real_file_system();
  fs.make_directory("robrd");
  fs.make_directory("24");
  fs.make_directory("24\\05");
  rd::test::create_company(w.env, "HURTOWNIA");
  const rd::test::TableSchema as = rd::test::stock_table("24\\05");
  {
    auto t = rd::test::create_table(w.env, as);
    const char* vat[] = {"23", " 8", " 5", " 0", "ZW"};
    const char* words[] = {"MLEKO", "CHLEB", "MASŁO", "SER ŻÓŁTY", "JOGURT", "KAWA", "HERBATA"};
    for (int i = 0; i < rows; ++i) {
      char buf[64];
      t->append_blank();
      t->replace("MAG", Value::C(std::string(1, "12345"[i % 5])));
      std::snprintf(buf, sizeof buf, "%08d", i / 5);
      t->replace("INDEKS", Value::C(buf));
      std::snprintf(buf, sizeof buf, "590%010d", i);
      t->replace("KOD13", Value::C(buf));
      std::snprintf(buf, sizeof buf, " %d", i);
      t->replace("NAZWA", Value::C(rd::cp852(words[i % 7]) + buf + " Opak. 1szt"));
      t->replace("CENA2", Value::N(rd::platform::Decimal(10 + i % 997).shifted_right(1)));
      t->replace("ILOSC", Value::N(i % 13));
      t->replace("PODATEK0", Value::C(vat[i % 5]));
    }
    rd::test::build_indexes(*t, as);
  }
  for (const rd::test::TableSchema& table : rd::test::period_tables("24\\05")) {
    if (table.file != as.file) rd::test::create_empty(w.env, table);
  }
  rd::test::create_empty(w.env, {"rd5471", {{"PKASA", 'C', 2, 0}, {"POPIS", 'C', 26, 0}}, {}});
  for (const char* name : {"J_PTUA", "J_PTUB", "J_PTUC", "J_PTUD"}) {
    static const char* rates[] = {"23", " 8", " 5", " 0"};
    w.ctx.settings.set(name, Value::C(rates[name[5] - 'A']));
  }
  w.ctx.settings.set("J_MAG_K", Value::C("K"));
  w.ctx.settings.set("J_MAG_U", Value::C("U "));
}

// One cycle serving registers first..last (the database opened, one build each, closed); seconds.
double cycle(World& w, int first, int last) {
  const double start = now();
  if (!rd::INIT_DBF(w.ctx)) {
    std::printf("the database did not open\n");
    std::exit(1);
  }
  for (int number = first; number <= last; ++number) {
    char nr[8];
    std::snprintf(nr, sizeof nr, "%02d", number);
    w.ctx.NR_KASY = nr;
    w.ctx.OPIS = "Stoisko";
    w.ctx.PS_MAG = "    ";
    rd::TWORZ_U(w.ctx, build_cache);
  }
  rd::ZAMKNIECIE_ZB(w.ctx);
  return now() - start;
}

// A line "NAME:   N kB" of /proc/self/status, in KiB; -1 when missing.
long status_kib(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::atol(line.c_str() + std::strlen(name));
  }
  return -1;
}

// The memory the program holds before the builds: what the making of the database freed is
// given back, and the peak resident figure starts again from what is left.
long resident_before_builds() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS:");
}

// One register of the fixed run: number, description and warehouses.
struct RegisterSettings {
  const char* number;
  const char* opis;
  const char* ps_mag;
};

// The fixed run of --files: three cycles of three registers, the stock changed after the first;
// each upload file written is kept as cC_rNN.txt. Everything left is copied to `out`.
int files_run(const char* out) {
  using rd::tables::Value;
  World w;
  make_database(w, 3000);
  const RegisterSettings registers[] = {
      {"01", "Stoisko", "    "}, {"02", "RD-5471", "    "}, {"03", "Stoisko", "13  "}};
  auto& fs = rd::platform::real_file_system();
  for (int c = 1; c <= 3; ++c) {
    if (!rd::INIT_DBF(w.ctx)) return 1;
    for (const RegisterSettings& r : registers) {
      w.ctx.NR_KASY = r.number;
      w.ctx.OPIS = r.opis;
      w.ctx.PS_MAG = r.ps_mag;
      const bool written = rd::TWORZ_U(w.ctx, build_cache);
      const std::string kept = "c" + std::to_string(c) + "_r" + r.number + ".txt";
      std::string upload;
      if (!written || !fs.read_file("DATA_IN.TXT", &upload) || !fs.write_file(kept, upload)) {
        std::printf("cycle %d, register %s: no upload file\n", c, r.number);
        return 1;
      }
    }
    rd::ZAMKNIECIE_ZB(w.ctx);
    if (c == 1) {
      // New prices for every seventh row, a name for every eleventh, a price too large for the
      // line, one row deleted and one added.
      const rd::test::TableSchema as = rd::test::stock_table("24\\05");
      auto t = rd::tables::open_table(w.env, as.file, "as", true);
      for (const auto& index : as.indexes) t->open_index(index.first);
      for (uint32_t n = 1; n <= t->record_count(); ++n) {
        t->go_to(n);
        if (n % 7 == 0) t->replace("CENA2", Value::N(rd::platform::Decimal(n % 500 + 3)));
        if (n % 11 == 0) t->replace("NAZWA", Value::C("NOWA NAZWA " + std::to_string(n)));
      }
      t->go_to(5);
      t->replace("CENA2", Value::N(rd::platform::Decimal(99999999)));
      t->go_to(9);
      t->delete_record();
      t->append_blank();
      t->replace("MAG", Value::C("1"));
      t->replace("INDEKS", Value::C("99999999"));
      t->replace("KOD13", Value::C("5909999999999"));
      t->replace("NAZWA", Value::C("DOPISANY TOWAR"));
      t->replace("CENA2", Value::N(rd::platform::Decimal(7)));
      t->replace("PODATEK0", Value::C("23"));
    }
  }
  std::error_code ec;
  std::filesystem::copy(".", out, std::filesystem::copy_options::recursive, ec);
  if (ec) {
    std::printf("%s: %s\n", out, ec.message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--files") == 0) return files_run(argv[2]);
  const char* env_rows = std::getenv("RD_UPLOAD_BENCH_ROWS");
  const int rows = env_rows ? std::atoi(env_rows) : 100000;
  World w;
  double t0 = now();
  make_database(w, rows);
  std::printf("stock table of %d rows made in %.2f s (%lld bytes)\n", rows, now() - t0,
              static_cast<long long>(rd::platform::real_file_system().file_size("24/05/as.dbf")));
  auto cp_twice = [] {
    return rd::bench::seconds_of([] {
      if (!rd::bench::run("cp 24/05/as.dbf cp1.dbf && cp 24/05/as.dbf cp2.dbf")) {
        std::printf("cp failed\n");
      }
    });
  };

  const long table_kib =
      static_cast<long>(rd::platform::real_file_system().file_size("24/05/as.dbf") / 1024);
  const long before = resident_before_builds();
  const double cp_first = cp_twice();
  const double first = cycle(w, 1, 1);   // every article new: the ledger fills
  const double second = cycle(w, 1, 1);  // nothing changed; clears the first build's numbers
  // Nothing changed: the common case of every cycle.
  const rd::bench::Paired steady = rd::bench::paired(
      3, [&] { return cycle(w, 1, 1); }, cp_twice);
  std::printf("first build (all %d articles new):  %.3f s\n", rows, first);
  std::printf("second build (numbers cleared):     %.3f s\n", second);
  std::printf("steady build (nothing changed):     %.3f s (median of 3)\n", steady.ours);
  std::printf("cp of the stock table twice:        %.3f s (median of %s)\n", steady.baseline,
              rd::bench::spread(steady.baselines).c_str());
  std::printf("ratio steady build / cp twice:      %.1fx (goal: within 3x)\n",
              steady.ours / steady.baseline);
  std::printf("peak memory: %ld KiB (before the builds %ld KiB resident)\n", status_kib("VmHWM:"),
              before);
  rd::bench::result("article build of " + std::to_string(rows) +
                        " rows, nothing changed, vs cp of the table twice (median)",
                    steady.ours, steady.baseline, "s", peak_kib());
  std::vector<double> cps = steady.baselines;
  cps.push_back(cp_first);
  rd::bench::result(
      "article build of " + std::to_string(rows) + " rows, all new, vs cp of the table twice",
      first, rd::bench::median(cps), "s", peak_kib());

  const double filling = cycle(w, 1, 10);  // registers 2..10 get every article
  std::printf("10 registers in one cycle (first for 2..10, unchanged for 1): %.2f s\n", filling);
  const long fill_peak = status_kib("VmHWM:");
  std::vector<double> tens;
  for (int i = 0; i < 3; ++i) tens.push_back(cycle(w, 1, 10));
  const double ten = rd::bench::median(tens);
  std::printf("10 registers in one cycle, nothing changed: %.3f s (median of %s)\n", ten,
              rd::bench::spread(tens).c_str());
  std::printf("peak memory after: %ld KiB (after the first fill %ld KiB)\n", status_kib("VmHWM:"),
              fill_peak);
  rd::bench::result("10 registers in one cycle, nothing changed, vs the 1 s goal (median)", ten, 1,
                    "s", peak_kib());
  rd::bench::result(
      "first fill: 9 of 10 registers get every article, vs the same cycle with "
      "nothing changed (median)",
      filling, ten, "s", peak_kib());
  rd::bench::result("first fill: 9 of 10 registers get every article, vs the 3 s goal", filling, 3,
                    "s", peak_kib());
  const long added = status_kib("VmHWM:") - before;
  std::printf("memory the builds added at their peak: %ld KiB; stock table %ld KiB; goal 1.5x\n",
              added, table_kib);
  rd::bench::result("peak memory the article builds add vs the stock table's size (goal 1.5x)",
                    static_cast<double>(added), static_cast<double>(table_kib), "KiB", peak_kib());
  return 0;
}
