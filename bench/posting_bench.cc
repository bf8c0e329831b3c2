// Posting a sales file of 1,000 lines into a period with 100,000 stock records and 1,000,000
// document lines (RD_POSTING_BENCH_STOCK / _LINES / _SALES to change them), every index open, in
// milliseconds per sales line, against posting the same file into an empty period in the same run
// (a ratio near 1 shows that no table is read whole), the two taken in turns with the medians
// compared, plus the peak memory. Then the flushes to the disk one document costs (counted) for
// 1, 10 and 100 lines, and the same posting, and the start that finishes a posting cut before its
// journal ended, in a period of ten million lines (RD_POSTING_BENCH_HISTORY; 0 leaves it out)
// against the empty one. Prints; asserts nothing.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/fakes.h"
#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "posting/posting_recovery.h"
#include "posting/sales_document.h"
#include "support/bench_support.h"
#include "support/bench_world.h"
#include "support/bulk_fill.h"
#include "support/wholesale_schema.h"
#include "wholesale/database.h"

namespace {

using rd::bench::now;
using rd::bench::peak_kib;
using rd::bench::World;
using rd::tables::Value;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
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
  rd::test::create_company(w.env, "HURTOWNIA");
  {
    const rd::test::TableSchema as = rd::test::stock_table("24\\05");
    auto t = rd::test::create_table(w.env, as);
    for (int i = 0; i < stock; ++i) {
      t->append_blank();
      t->replace("MAG", Value::C(std::string(1, "12345"[i % 5])));
      char buf[32];
      std::snprintf(buf, sizeof buf, "%08d", i / 5);
      t->replace("INDEKS", Value::C(buf));
      t->replace("KOD13", Value::C(code_of(i)));
      t->replace("NAZWA", Value::C("ARTYKUL " + std::to_string(i)));
      t->replace("CENA0", Value::N(rd::platform::Decimal(10 + i % 997).shifted_right(1)));
      t->replace("ILOSC", Value::N(1000));
      t->replace("PODATEK0", Value::C("23"));
    }
    rd::test::build_indexes(*t, as);
  }
  // The document lines and headers, written in one pass each (bulk_fill.h).
  const int documents = lines / 5;
  const int articles = stock / 5 + 1;
  rd::bench::bulk_fill(w.env, rd::test::document_line_table("24\\05"),
                       {{"RD", Value::C("SD ")}, {"ILOSC", Value::N(1)}}, lines,
                       [&](uint64_t i, rd::bench::RecordImage& record) {
                         char buf[32];
                         record.set("NRD", rd::document_number_text(1 + static_cast<int>(i / 5)));
                         record.set("MAG", std::string(1, "12345"[i % 5]));
                         std::snprintf(buf, sizeof buf, "%08d",
                                       static_cast<int>((i * 7) % articles));
                         record.set("INDEKS", buf);
                       });
  rd::bench::bulk_fill(w.env, rd::test::document_header_table("24\\05"), {{"RD", Value::C("SD ")}},
                       documents, [&](uint64_t d, rd::bench::RecordImage& record) {
                         record.set("NRD", rd::document_number_text(1 + static_cast<int>(d)));
                       });
  rd::test::create_filled(w.env, rd::test::document_kind_table("24\\05"),
                          {{{"RD", Value::C("SD ")}, {"NRD", Value::N(documents)}}});
  rd::test::create_empty(w.env, rd::test::customer_table("24\\05"));
  rd::test::create_empty(w.env, {"rd5471",
                                 {{"PKASA", 'C', 2, 0},
                                  {"POPIS", 'C', 26, 0},
                                  {"PPORT", 'N', 2, 0},
                                  {"PPREDKOSC", 'N', 5, 0},
                                  {"PMAG", 'C', 4, 0}},
                                 {}});
}

// Posts a sales file of `sales` lines over the stock; seconds taken, and the flushes to the disk
// the posting asked for in `syncs`. Each posting of a period
// gets other prices, so that no file is taken for one posted already (and skipped); the k-th
// posting of either period gets the same file.
double post(World& w, int stock, int sales, long* syncs = nullptr, long* reads = nullptr,
            long* writes = nullptr) {
  const int run = w.postings++;
  std::string bytes;
  for (int i = 0; i < sales; ++i) {
    bytes += "S;" + code_of((i * 97) % stock) + ";ARTYKUL;" +
             std::to_string(100 + (i + run) % 900) + ";1000;0;\r\n";
  }
  rd::platform::real_file_system().write_file("data_out.txt", bytes);
  if (!rd::INIT_DBF(w.ctx)) {
    std::printf("the database did not open\n");
    return 0;
  }
  w.ctx.NR_KASY = "01";
  w.ctx.OPIS = "Stoisko 1";
  w.ctx.PS_MAG = "    ";
  rd::ActivityLog log{w.ctx};
  rd::PostingRun posting(w.ctx, log, w.clock.today());
  const int64_t syncs_before = w.fs.syncs, reads_before = w.fs.reads, writes_before = w.fs.writes;
  double start = now();
  rd::ZROB_SD_WIRA(posting, "data_out.txt", true);
  double seconds = now() - start;
  if (syncs) *syncs = static_cast<long>(w.fs.syncs - syncs_before);
  if (reads) *reads = static_cast<long>(w.fs.reads - reads_before);
  if (writes) *writes = static_cast<long>(w.fs.writes - writes_before);
  rd::ZAMKNIECIE_ZB(w.ctx);
  return seconds;
}

// A posting the program was stopped in just before its journal's last entry, then the start
// that finds the journal unfinished and checks the document against it; seconds of that start.
double start_after_cut_posting(World& w, int stock, int sales) {
  std::filesystem::current_path(w.dir.path());
  post(w, stock, sales);
  std::string journal;
  auto& fs = rd::platform::real_file_system();
  const std::string last = "KONIEC\r\n";
  if (!fs.read_file("5471SD.JRN", &journal) || journal.size() < last.size() ||
      journal.compare(journal.size() - last.size(), last.size(), last) != 0) {
    std::printf("the posting left no ended journal\n");
    return 0;
  }
  fs.write_file("5471SD.JRN", journal.substr(0, journal.size() - last.size()));
  rd::ActivityLog log{w.ctx};
  const double start = now();
  rd::finish_interrupted_posting(w.ctx, log);
  const double seconds = now() - start;
  rd::ZAMKNIECIE_ZB(w.ctx);
  if (fs.read_file("5471SD.JRN", &journal) && journal.find(last) == std::string::npos) {
    std::printf("the start left the journal unfinished\n");
  }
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

  // The flushes one document costs, whatever its number of lines: the goal is at most four.
  std::filesystem::current_path(empty.dir.path());
  for (int lines_in_document : {1, 10, 100}) {
    long syncs = 0;
    post(empty, stock, lines_in_document, &syncs);
    std::printf("syncs for one document of %3d sales lines: %ld\n", lines_in_document, syncs);
    rd::bench::result("syncs per document of " + std::to_string(lines_in_document) +
                          " sales line(s) vs the goal of 4",
                      static_cast<double>(syncs), 4, "", peak_kib());
  }

  // Years of history: the same posting in a period of `history` document lines, against the
  // empty period; then the start after a stop that cut the posting before its journal ended.
  const int history = env_int("RD_POSTING_BENCH_HISTORY", 10000000);
  if (history <= 0) return 0;
  World years;
  t0 = now();
  make_database(years, stock, history);
  std::printf("period of %d document lines made in %.1f s\n", history, now() - t0);
  const rd::bench::Paired h = rd::bench::paired(
      2, [&] { return post_in(years); }, [&] { return post_in(empty); });
  std::printf("posting %d sales lines, %d-line period: %.3f ms per line; empty period %.3f\n",
              sales, history, 1000 * h.ours / sales, 1000 * h.baseline / sales);
  for (World* w : {&years, &empty}) {
    long reads = 0, writes = 0;
    std::filesystem::current_path(w->dir.path());
    post(*w, stock, sales, nullptr, &reads, &writes);
    std::printf("file reads and writes per sales line, %s period: %.1f and %.1f\n",
                w == &years ? "long" : "empty", static_cast<double>(reads) / sales,
                static_cast<double>(writes) / sales);
  }
  rd::bench::result("posting ms per sales line, period of " + std::to_string(history) +
                        " lines vs empty period (goal 1.3x)",
                    1000 * h.ours / sales, 1000 * h.baseline / sales, "ms", peak_kib());
  const rd::bench::Paired start = rd::bench::paired(
      2, [&] { return start_after_cut_posting(years, stock, sales); },
      [&] { return start_after_cut_posting(empty, stock, sales); });
  std::printf("start after a cut posting, %d-line period: %.3f s; empty period %.3f s\n", history,
              start.ours, start.baseline);
  rd::bench::result("start after a cut posting, period of " + std::to_string(history) +
                        " lines vs empty period (goal 1.5x)",
                    start.ours, start.baseline, "s", peak_kib());
  return 0;
}
