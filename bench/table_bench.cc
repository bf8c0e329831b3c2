// Table layer benchmark: a sequential scan of a 1,000,000-record table against `cat` of the same
// file, shared-mode appends per second (each with its header and record locks), and peak memory.
// Prints ratios; asserts nothing. Usage: table_bench [RECORDS] [APPENDS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/work_areas.h"

namespace {

// Builds a table file in a temporary directory of its own, then times three things in turn: `cat`
// of that file, scans through the table layer, and appends to a second table. The `cat` time must
// come first, because both scans are reported as multiples of it. The running sum of the prices is
// shared by the scans and printed at the end as a checksum.
double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

long peak_kib() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 1000000;
  const long appends = argc > 2 ? std::atol(argv[2]) : 100000;
  namespace fs = std::filesystem;
  // The process id keeps simultaneous runs apart. Making this the current directory lets the table
  // layer, the streams and `cat` find the same file by its bare name.
  fs::path dir = fs::temp_directory_path() / ("rd5471-table-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);

  rd::tables::TableEnv env(rd::platform::real_file_system(), rd::platform::real_clock(), nullptr);
  const std::vector<rd::tables::FieldDef> fields = {{"KOD", 'C', 13, 0},  {"NAZWA", 'C', 40, 0},
                                                    {"CENA", 'N', 12, 2}, {"ILOSC", 'N', 12, 3},
                                                    {"DATA", 'D', 8, 0},  {"MAG", 'C', 4, 0}};
  rd::tables::create_table(env, "scan", fields);
  {
    // The records are written in bulk (setting up is not what is measured).
    std::string header;
    {
      std::ifstream in("scan.dbf", std::ios::binary);
      header.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Drops the end-of-file byte of the empty table, so that the first record starts right after
    // the header.
    header.pop_back();
    // One deletion flag byte plus the field lengths, 90 in all; it must change together with
    // `fields`.
    const size_t rl = 1 + 13 + 40 + 12 + 12 + 8 + 4;
    uint32_t n = static_cast<uint32_t>(records);
    // The record count is little-endian at bytes 4-7: 1000000 becomes 40 42 0F 00 in hex.
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(n >> (8 * i));
    std::ofstream out("scan.dbf", std::ios::binary | std::ios::trunc);
    out << header;
    std::string rec(rl, ' ');
    for (long r = 1; r <= records; ++r) {
      // Thirteen digits fill KOD, and the modulo keeps larger numbers from needing a fourteenth.
      // The terminating null lands on byte 14, the start of NAZWA, where the 'A' replaces it.
      std::snprintf(rec.data() + 1, 14, "%013ld", r % 10000000000000L);
      rec[14] = 'A';
      // CENA starts at 1 + 13 + 40 = 54. Its terminating null falls on byte 66, the start of
      // ILOSC, so that byte is made blank again.
      std::snprintf(rec.data() + 54, 13, "%12.2f", r * 0.01);
      rec[66] = ' ';
      out.write(rec.data(), static_cast<std::streamsize>(rl));
    }
    out << '\x1A';
  }

  double t0 = now();
  if (std::system("cat scan.dbf > /dev/null") != 0) std::fprintf(stderr, "cat failed\n");
  double cat_seconds = now() - t0;

  double sum = 0;
  auto scan = [&](bool exclusive) {
    auto t = rd::tables::open_table(env, "scan", "", exclusive);
    // The clock starts after the open, so only the walk and the decoding of CENA (field 2, counted
    // from 0) are timed.
    double start = now();
    long seen = 0;
    for (t->go_top(); !t->eof(); t->skip()) {
      sum += t->get(2).num.to_double();
      ++seen;
    }
    double s = now() - start;
    std::printf("RESULT|scan of %ld records, %s (time vs cat)|%.3f s|%.3f s|%.2f|%ld KiB\n", seen,
                exclusive ? "exclusive" : "shared", s, cat_seconds, s / cat_seconds, peak_kib());
    std::printf("scan %-9s: %ld records in %.3f s (%.1f x cat)\n",
                exclusive ? "exclusive" : "shared", seen, s, s / cat_seconds);
  };
  std::printf("cat          : %.3f s for %ld bytes\n", cat_seconds,
              static_cast<long>(fs::file_size("scan.dbf")));
  scan(false);
  scan(true);

  rd::tables::create_table(env, "app", fields);
  auto t = rd::tables::open_table(env, "app", "", false);
  t0 = now();
  // The rate covers the whole round of append, replace and unlock, so it is lower than that of
  // bare appends.
  for (long i = 0; i < appends; ++i) {
    t->append_blank();
    t->replace("KOD", rd::tables::Value::C(std::to_string(i)));
    t->unlock();
  }
  double s = now() - t0;
  std::printf("shared appends: %ld in %.3f s = %.0f per second (each with locks and a replace)\n",
              appends, s, appends / s);
  std::printf("RESULT|shared appends per second (no baseline)|%.0f /s|-|-|%ld KiB\n", appends / s,
              peak_kib());
  std::printf("peak memory  : %ld KiB (checksum %.0f)\n", peak_kib(), sum);
  // The table is released and the directory left before the directory is removed.
  t.reset();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
