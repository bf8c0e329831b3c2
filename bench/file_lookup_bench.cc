// Name lookup benchmark: the cost of finding a name the program forms on POSIX, where the
// wholesale database's files may lie in any case. Three kinds of look-up in a database root of
// ENTRIES files, each against a plain stat() of the exact path as the baseline:
//   exact       the file lies as the program spells it (no directory is read)
//   other case  the file lies in upper case ("FELUS.TXT" looked up as "felus.txt")
//   missing     no such file (a marker file that is not there: the directory is read each time)
// Prints microseconds per look-up and ratios; asserts nothing.
// Usage: file_lookup_bench [ENTRIES] [LOOKUPS]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_system.h"
#include "support/bench_support.h"

namespace {

using rd::bench::now;
using rd::bench::peak_kib;

// Microseconds per call of `f` over `n` calls; `hits` counts the true results.
template <typename F>
double per_call_us(long n, long* hits, F f) {
  const double start = now();
  for (long i = 0; i < n; ++i) *hits += f() ? 1 : 0;
  return (now() - start) / static_cast<double>(n) * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const long entries = argc > 1 ? std::atol(argv[1]) : 400;
  const long lookups = argc > 2 ? std::atol(argv[2]) : 20000;
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("rd5471-lookup-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  for (long i = 0; i < entries; ++i) std::ofstream("TABELA" + std::to_string(i) + ".DBF") << "x";
  std::ofstream("firma.dbf") << "x";
  std::ofstream("FELUS.TXT") << "x";

  rd::platform::FileSystem& files = rd::platform::real_file_system();
  long hits = 0;
  struct stat st;
  const double stat_us = per_call_us(lookups, &hits, [&] { return ::stat("firma.dbf", &st) == 0; });
  struct Row {
    const char* what;
    const char* name;
  } rows[] = {{"exact name", "firma.dbf"},
              {"name in another case", "felus.txt"},
              {"missing name", "daj.pl"}};
  std::printf("database root of %ld entries, %ld look-ups each; stat(): %.2f us\n", entries + 2,
              lookups, stat_us);
  for (const Row& r : rows) {
    const double us = per_call_us(lookups, &hits, [&] { return files.exists(r.name); });
    std::printf("%-24s %.2f us per look-up\n", r.what, us);
    std::printf(
        "RESULT|look-up of a %s in a root of %ld entries (time vs stat)|%.2f us|%.2f us|"
        "%.2f|%ld KiB\n",
        r.what, entries + 2, us, stat_us, us / stat_us, peak_kib());
  }
  std::printf("(%ld hits)\n", hits);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  return 0;
}
