// rd5471-dbcheck against independent readers of the same files, on a stock table of 100,000 rows
// (RD_DBCHECK_BENCH_ROWS to change it) with an index of 10-byte keys: `dump` of the table against
// python3-dbfread reading every record and against `cat` of the file; `keys` of the index against
// Perl's XBase::Index walking it. Each figure is the median of several runs taken in turns; a row
// whose peer tool is not installed is left out. Prints; asserts nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/bench_support.h"
#include "tables/work_areas.h"

namespace {

namespace fs = std::filesystem;
using rd::bench::seconds_of;

// A stock-like table of `rows` records written in bulk (setting up is not what is measured),
// then indexed by warehouse and article index.
void make_table(rd::tables::TableEnv& env, long rows) {
  const std::vector<rd::tables::FieldDef> fields = {
      {"MAG", 'C', 1, 0},      {"INDEKS", 'C', 8, 0}, {"KOD13", 'C', 13, 0}, {"NAZWA", 'C', 40, 0},
      {"JM", 'C', 3, 0},       {"CENA0", 'N', 14, 4}, {"CENA2", 'N', 14, 2}, {"ILOSC", 'N', 15, 3},
      {"PODATEK0", 'C', 2, 0}, {"B_R_I", 'N', 15, 3}, {"DATA_PZ", 'D', 8, 0}};
  rd::tables::create_table(env, "as", fields);
  std::string header;
  {
    std::ifstream in("as.dbf", std::ios::binary);
    header.assign(std::istreambuf_iterator<char>(in), {});
  }
  header.pop_back();  // the end byte
  const uint32_t n = static_cast<uint32_t>(rows);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(n >> (8 * i));
  std::ofstream out("as.dbf", std::ios::binary | std::ios::trunc);
  out << header;
  for (long r = 0; r < rows; ++r) {
    char rec[160];
    std::snprintf(rec, sizeof rec, " %c%08ld590%010ld%-40s%-3s%14.4f%14.2f%15.3f%-2s%15.3f%s",
                  "12345"[r % 5], r / 5, r, ("ARTYKUL " + std::to_string(r)).c_str(), "SZT",
                  1 + (r % 997) / 10.0, 1.23 + (r % 997) / 10.0, static_cast<double>(r % 13), "23",
                  0.0, r % 3 ? "20240501" : "        ");
    out.write(rec, static_cast<std::streamsize>(std::string_view(rec).size()));
  }
  out << '\x1A';
  out.close();
  auto t = rd::tables::open_table(env, "as", "as", true);
  t->create_index("as", "mag+indeks");
}

// One row: ours against a peer, each the median of `rounds` runs taken in turns.
void compare(const std::string& what, const std::string& ours, const std::string& peer,
             int rounds) {
  const rd::bench::Paired p = rd::bench::paired(
      rounds, [&] { return seconds_of([&] { rd::bench::run(ours); }); },
      [&] { return seconds_of([&] { rd::bench::run(peer); }); });
  std::printf("%s: ours %.4f s, peer %.4f s (peer runs %s): %.1fx faster\n", what.c_str(), p.ours,
              p.baseline, rd::bench::spread(p.baselines).c_str(), p.baseline / p.ours);
  rd::bench::result(what + " (time, median)", p.ours, p.baseline, "s", rd::bench::peak_kib());
}

}  // namespace

int main() {
  const long rows = std::getenv("RD_DBCHECK_BENCH_ROWS")
                        ? std::atol(std::getenv("RD_DBCHECK_BENCH_ROWS"))
                        : 100000;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const std::string tool = (bin / "rd5471-dbcheck").string();
  const fs::path dir =
      fs::temp_directory_path() / ("rd5471-dbcheck-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  rd::tables::TableEnv env(rd::platform::real_file_system(), rd::platform::real_clock(), nullptr);
  make_table(env, rows);
  std::printf("table of %ld rows: %lld bytes; index: %lld bytes\n", rows,
              static_cast<long long>(fs::file_size("as.dbf")),
              static_cast<long long>(fs::file_size("as.ntx")));
  const std::string rows_text = std::to_string(rows);

  compare("rd5471-dbcheck dump of " + rows_text + " rows vs cat of the table",
          "'" + tool + "' dump as.dbf >/dev/null", "cat as.dbf >/dev/null", 5);
  // The system's interpreter, where the distribution's python3-dbfread goes (a python3 found
  // first on the PATH, e.g. a per-user one, need not see it).
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (rd::bench::available(python + " -c 'import dbfread'")) {
    compare("rd5471-dbcheck dump of " + rows_text + " rows vs python3-dbfread reading them",
            "'" + tool + "' dump as.dbf >/dev/null",
            python +
                " -c \"import dbfread; sum(1 for r in dbfread.DBF('as.dbf', "
                "encoding='cp852', load=False))\"",
            3);
  } else {
    std::printf("python3-dbfread is not installed: its row is left out\n");
  }
  if (rd::bench::available("perl -MXBase::Index -e 1")) {
    compare("rd5471-dbcheck keys of its index vs Perl XBase::Index walking it",
            "'" + tool + "' keys as.ntx as.dbf >/dev/null",
            "perl -MXBase::Index -e 'my $i = XBase::Index->new(\"as.ntx\", type => \"ntx\") or "
            "die; $i->prepare_select; my $n = 0; while (my ($k, $v) = $i->fetch) { ++$n }'",
            5);
  } else {
    std::printf("Perl XBase::Index is not installed: its row is left out\n");
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
