// rd5471-sampledb DIR [--articles N] [--no-kod13] [--period MM/YY] [--seed S]
//
// Writes a plausible wholesale database into DIR as the wholesale program holds it: the company
// table, the period directory YY/MM with the stock table and its indexes, the document tables,
// the document kinds, the customers, and the settings file "parametr.mem". Used by the demo, the
// end-to-end tests and the benchmarks (100,000 articles take a few seconds).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "sample_writer.h"

namespace {

// Reads the options, makes the target directory, enters it and has write_database fill it. The
// defaults, including the current month as period, are set before the arguments are read, so an
// option simply overwrites them. Arguments are checked completely before the disk is touched.
// Wrong usage ends with 2, a failure while making the directory or the data with 1, success with
// 0.
constexpr const char* kUsage =
    "usage: rd5471-sampledb DIR [--articles N] [--no-kod13] [--period MM/YY] [--seed S]\n"
    "  --articles N    number of articles (default 2000); some are held in several warehouses\n"
    "  --no-kod13      a stock table without the 13-digit code field KOD13\n"
    "  --period MM/YY  working period of the company record (default: the current month)\n"
    "  --seed S        seed of the made-up data (default 5471); the same seed gives the same "
    "data\n";

int usage(const char* why) {
  std::fprintf(stderr, "rd5471-sampledb: %s\n%s", why, kUsage);
  return 2;
}

// Accepts plain digits only, no sign or blank. Nine digits at most keep the value below 2^31, so
// strtol cannot overflow even where long has 32 bits. `out` may be written although the range test
// then fails, so use it only after true.
bool parse_count(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *out = std::strtol(text.c_str(), nullptr, 10);
  return *out >= low && *out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  sampledb::Options options;
  std::string dir;
  {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900.
    options.month = local.tm_mon + 1;
    options.year = local.tm_year + 1900;
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    long value = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--no-kod13") {
      options.with_kod13 = false;
    } else if (arg == "--articles" && i + 1 < argc) {
      // ++i takes the next word as the option's value. An option that stands last has none, fails
      // the i + 1 < argc test and is reported as an unexpected argument.
      if (!parse_count(argv[++i], 0, 5000000, &value))
        return usage("--articles wants 0 to 5000000");
      options.articles = static_cast<int>(value);
    } else if (arg == "--seed" && i + 1 < argc) {
      if (!parse_count(argv[++i], 0, 999999999, &value)) return usage("--seed wants a number");
      options.seed = static_cast<uint32_t>(value);
    } else if (arg == "--period" && i + 1 < argc) {
      std::string p = argv[++i];
      long month = 0, year = 0;
      // The length and slash tests come first so that both substr calls find two characters:
      // "05/24" gives month 5 and year 24, stored as 2024.
      if (p.size() != 5 || p[2] != '/' || !parse_count(p.substr(0, 2), 1, 12, &month) ||
          !parse_count(p.substr(3, 2), 0, 99, &year)) {
        return usage("--period wants MM/YY, e.g. 05/24");
      }
      options.month = static_cast<int>(month);
      options.year = 2000 + static_cast<int>(year);
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      // Only the first word without a dash becomes the directory; a second one falls through to
      // the error.
      dir = arg;
    } else {
      return usage(("unexpected argument " + arg).c_str());
    }
  }
  if (dir.empty()) return usage("no directory given");

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // An existing directory is no error for create_directories, so a database can be written into
  // one.
  if (ec || !std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "rd5471-sampledb: cannot make the directory %s\n", dir.c_str());
    return 1;
  }
  // write_database is given no directory, so the process has to be inside it before the call.
  std::filesystem::current_path(dir, ec);
  if (ec) {
    std::fprintf(stderr, "rd5471-sampledb: cannot enter %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  sampledb::Summary summary;
  std::string error;
  if (!sampledb::write_database(options, &summary, &error)) {
    std::fprintf(stderr, "rd5471-sampledb: %s\n", error.c_str());
    return 1;
  }
  std::printf("rd5471-sampledb: %s: %d articles in %d stock rows, %d documents, period %s%s\n",
              dir.c_str(), options.articles, summary.stock_rows, summary.documents,
              summary.period_dir.c_str(), options.with_kod13 ? "" : ", without KOD13");
  return 0;
}
