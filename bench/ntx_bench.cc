// NTX index benchmark: building an index of 1,000,000 keys of 15 bytes (RD_NTX_BENCH_KEYS to
// change it) against GNU `sort` of the same keys in the same run; random seeks per second on that
// index (exclusive, and shared with its locks and header checks); shared appends per second to a
// table with three open indexes against the same appends without indexes, taken in turns with the
// medians compared, once as a blank record filled field by field and once written whole, and the
// same appends making only the system calls of the shared index protocol (no index code: the
// best ratio any index code could reach here), and the same appends per CPU second, three indexes
// against the protocol's calls alone (a busy machine swings wall-clock rates far more than the CPU
// a run takes); peak memory. Prints; asserts nothing.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "../tests/support/fakes.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "support/bench_support.h"
#include "tables/lock_layout.h"
#include "tables/ntx_build.h"
#include "tables/ntx_tree.h"
#include "tables/work_areas.h"

namespace {

namespace ntx = rd::tables::ntx;
using rd::bench::now;
using rd::bench::peak_kib;
using rd::bench::result;
using rd::tables::Value;

std::string random_key(std::mt19937_64& rng) {
  static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string k(15, ' ');
  for (char& c : k) c = digits[rng() % 36];
  return k;
}

}  // namespace

int main() {
  rd::test::TempDir dir;
  auto& fs = rd::platform::real_file_system();
  const size_t n = std::getenv("RD_NTX_BENCH_KEYS")
                       ? std::strtoul(std::getenv("RD_NTX_BENCH_KEYS"), nullptr, 10)
                       : 1000000;
  std::mt19937_64 rng(1);
  std::vector<std::string> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) keys.push_back(random_key(rng));

  // --- GNU sort of the same keys, one per line ---------------------------------------------
  {
    std::string text;
    text.reserve(n * 16);
    for (const auto& k : keys) text += k + "\n";
    fs.write_file("keys.txt", text);
  }
  double t0 = now();
  int rc = std::system("LC_ALL=C sort keys.txt -o sorted.txt");
  double sort_seconds = now() - t0;
  if (rc != 0) std::printf("sort failed (%d)\n", rc);

  // --- our build: sort and write the tree, in a child so its peak memory is its own --------
  double build_seconds = 0;
  long build_peak = 0;
  {
    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      double start = now();
      ntx::KeySorter sorter(15);
      sorter.reserve(n);
      for (size_t i = 0; i < n; ++i) sorter.add(keys[i], static_cast<uint32_t>(i + 1));
      sorter.sort();
      auto file = fs.open("bench.ntx", rd::platform::OpenMode::Create, rd::platform::Share::None);
      std::string error;
      if (!file || !ntx::write_index(*file, ntx::make_header(15, 0, "pkasa+DESCEND(kod13)"), sorter,
                                     &error)) {
        std::fprintf(stderr, "build failed: %s\n", error.c_str());
      }
      double out[2] = {now() - start, static_cast<double>(peak_kib())};
      if (write(pipefd[1], out, sizeof out) != sizeof out) _exit(1);
      _exit(0);
    }
    double in[2] = {0, 0};
    if (read(pipefd[0], in, sizeof in) != sizeof in) std::printf("build child failed\n");
    waitpid(pid, nullptr, 0);
    close(pipefd[0]);
    close(pipefd[1]);
    build_seconds = in[0];
    build_peak = static_cast<long>(in[1]);
  }
  std::printf("build of %zu keys: %.3f s; GNU sort of the same keys: %.3f s\n", n, build_seconds,
              sort_seconds);
  result("NTX build of " + std::to_string(n) + " 15-byte keys vs GNU sort (time)", build_seconds,
         sort_seconds, "s", build_peak);

  // --- random seeks ---------------------------------------------------------------------------
  for (bool shared : {false, true}) {
    auto file = fs.open("bench.ntx", rd::platform::OpenMode::ReadWrite,
                        shared ? rd::platform::Share::Shared : rd::platform::Share::Exclusive);
    ntx::Tree tree(*file, shared);
    if (!tree.open()) {
      std::printf("open failed: %s\n", tree.error().c_str());
      break;
    }
    const int seeks = 200000;
    int hits = 0;
    double start = now();
    for (int i = 0; i < seeks; ++i) {
      bool exact = false;
      tree.seek(keys[rng() % n], &exact);
      hits += exact;
    }
    double seconds = now() - start;
    std::printf("%d random seeks (%s): %.0f per second, %d found\n", seeks,
                shared ? "shared, with locks" : "exclusive", seeks / seconds, hits);
    result(std::string("random seeks per second (") + (shared ? "shared" : "exclusive") + ")",
           seeks / seconds, 0, "/s", peak_kib());
  }

  // --- shared appends with three open indexes --------------------------------------------------
  // Two ways of appending: a blank record then one replace per field (each changed key removed
  // and inserted again), and the record written whole with its values (one key per index, as the
  // posting appends). Rates with and without three indexes are taken in turns (none, three, none,
  // three, none, three, none) and the medians compared.
  rd::test::FakeClock clock;
  rd::tables::TableEnv env(fs, clock, [](const rd::platform::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return rd::platform::ErrorAction::Default;
  });
  const std::vector<rd::tables::FieldDef> fields = {
      {"PKASA", 'C', 2, 0}, {"KOD13", 'C', 13, 0}, {"CENA", 'N', 10, 2}, {"DATA", 'D', 8, 0}};
  const int appends = 5000;
  int made = 0;
  // What an append does to the indexes: a real update of each, or only the system calls the
  // shared index protocol itself asks for, with no index code at all (the best any index code
  // could reach under the same locks, header checks and write order), or nothing.
  enum class Indexes { Three, ProtocolOnly, None };
  // Appends per CPU second of every run of each kind, next to the rate on the wall clock: the
  // rates of a busy machine swing, the CPU a run takes much less.
  std::map<Indexes, std::vector<double>> cpu_rates;
  auto rate = [&](Indexes indexes, bool whole) {
    const std::string name = "app" + std::to_string(++made);
    rd::tables::create_table(env, name, fields);
    if (indexes == Indexes::Three) {
      auto t = rd::tables::open_table(env, name, name, true);
      t->create_index(name + "a", "pkasa+DESCEND(kod13)");
      t->create_index(name + "b", "cena");
      t->create_index(name + "c", "DTOS(data)+pkasa");
    }
    auto t = rd::tables::open_table(env, name, name, false);
    if (indexes == Indexes::Three) {
      t->open_index(name + "a");
      t->open_index(name + "b");
      t->open_index(name + "c");
    }
    // Protocol only: per index file, an insert is the update lock, the header's 12 volatile bytes
    // read and written, one page written in place, the unlock; a changed key (removed, then
    // inserted under one lock) is the lock, the header read, two header and page writes, the
    // unlock.
    std::vector<std::unique_ptr<rd::platform::File>> files;
    std::vector<std::unique_ptr<rd::tables::IndexLock>> locks;
    if (indexes == Indexes::ProtocolOnly) {
      for (const char* suffix : {"a", "b", "c"}) {
        files.push_back(fs.open(name + suffix + ".ntx", rd::platform::OpenMode::Create,
                                rd::platform::Share::Shared));
        files.back()->write_at(0, std::string(2048, '\0').data(), 2048);
        locks.push_back(std::make_unique<rd::tables::IndexLock>(*files.back(),
                                                                rd::tables::LockPositions::Normal));
      }
    }
    auto index_update = [&](size_t which, int commits) {
      uint8_t header[12] = {};
      uint8_t page[1024] = {};
      locks[which]->lock_update();
      files[which]->read_at(0, header, sizeof header);
      for (int i = 0; i < commits; ++i) {
        files[which]->write_at(0, header, sizeof header);
        files[which]->write_at(1024, page, sizeof page);
      }
      locks[which]->release();
    };
    const bool protocol = indexes == Indexes::ProtocolOnly;
    const double cpu_start = rd::bench::cpu_seconds();
    double start = now();
    for (int i = 0; i < appends; ++i) {
      const Value pkasa = Value::C(i % 2 ? "01" : "02");
      const Value kod13 = Value::C(random_key(rng).substr(0, 13));
      const Value cena = Value::N(rd::platform::Decimal(rng() % 100000).shifted_right(2));
      const Value data = Value::D(2460000 + static_cast<int64_t>(rng() % 400));
      if (whole) {
        t->append_record({{"PKASA", pkasa}, {"KOD13", kod13}, {"CENA", cena}, {"DATA", data}});
        if (protocol) {
          for (size_t x = 0; x < 3; ++x) index_update(x, 1);
        }
      } else {
        // The keys each replace changes: PKASA those of a and c, KOD13 a, CENA b, DATA c.
        t->append_blank();
        if (protocol) {
          for (size_t x = 0; x < 3; ++x) index_update(x, 1);
        }
        t->replace("PKASA", pkasa);
        if (protocol) {
          index_update(0, 2);
          index_update(2, 2);
        }
        t->replace("KOD13", kod13);
        if (protocol) index_update(0, 2);
        t->replace("CENA", cena);
        if (protocol) index_update(1, 2);
        t->replace("DATA", data);
        if (protocol) index_update(2, 2);
      }
      t->unlock();
    }
    const double seconds = now() - start;
    cpu_rates[indexes].push_back(appends / (rd::bench::cpu_seconds() - cpu_start));
    return appends / seconds;
  };
  for (bool whole : {false, true}) {
    const char* how = whole ? "records written whole" : "blank record, then one replace a field";
    cpu_rates.clear();
    const rd::bench::Paired p = rd::bench::paired(
        3, [&] { return rate(Indexes::Three, whole); }, [&] { return rate(Indexes::None, whole); });
    std::printf("shared appends per second (%s): %.0f with three indexes, %.0f without (%s)\n", how,
                p.ours, p.baseline, rd::bench::spread(p.baselines).c_str());
    rd::bench::result(
        std::string("shared appends per second, three indexes vs none, ") + how + " (rate, median)",
        p.ours, p.baseline, "/s", peak_kib());
    const rd::bench::Paired floor = rd::bench::paired(
        3, [&] { return rate(Indexes::ProtocolOnly, whole); },
        [&] { return rate(Indexes::None, whole); });
    std::printf(
        "shared appends per second (%s): %.0f with only the index protocol's system calls, %.0f "
        "without (%s)\n",
        how, floor.ours, floor.baseline, rd::bench::spread(floor.baselines).c_str());
    rd::bench::result(
        std::string("the same, index protocol's calls alone (no index code) vs none, ") + how +
            " (rate, median)",
        floor.ours, floor.baseline, "/s", peak_kib());
    // On CPU time: three indexes against the protocol's calls alone, each over the runs without.
    const double three = rd::bench::median(cpu_rates[Indexes::Three]);
    const double calls = rd::bench::median(cpu_rates[Indexes::ProtocolOnly]);
    const double none = rd::bench::median(cpu_rates[Indexes::None]);
    std::printf(
        "shared appends per CPU second (%s): %.0f with three indexes, %.0f with the "
        "protocol's calls alone, %.0f without\n",
        how, three, calls, none);
    rd::bench::result(std::string("shared appends per CPU second, three indexes vs the protocol's "
                                  "calls alone, ") +
                          how + " (rate, median; goal 0.9)",
                      three, calls, "/s", peak_kib());
  }
  return 0;
}
