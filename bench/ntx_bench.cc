// NTX index benchmark: building an index of 1,000,000 keys of 15 bytes (RD_NTX_BENCH_KEYS to
// change it) against GNU `sort` of the same keys in the same run; random seeks per second on that
// index (exclusive, and shared with its locks and header checks); shared appends per second to a
// table with three open indexes against the same appends without indexes; peak memory.
// Prints; asserts nothing.
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "../tests/support/fakes.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "tables/ntx_build.h"
#include "tables/ntx_tree.h"
#include "tables/work_areas.h"

namespace {

namespace ntx = rd::tables::ntx;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void result(const std::string& what, double ours, double base, const char* unit, long peak) {
  if (base <= 0) {  // no baseline for this figure
    std::printf("RESULT|%s|%.3f %s|-|-|%ld KiB\n", what.c_str(), ours, unit, peak);
    return;
  }
  std::printf("RESULT|%s|%.3f %s|%.3f %s|%.2f|%ld KiB\n", what.c_str(), ours, unit, base, unit,
              ours / base, peak);
}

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

  // --- shared appends with three open indexes ------------------------------------------------
  rd::test::FakeClock clock;
  rd::tables::TableEnv env(fs, clock, [](const rd::platform::RuntimeError& e) {
    std::fprintf(stderr, "%s\n", e.message().c_str());
    return rd::platform::ErrorAction::Default;
  });
  const std::vector<rd::tables::FieldDef> fields = {
      {"PKASA", 'C', 2, 0}, {"KOD13", 'C', 13, 0}, {"CENA", 'N', 10, 2}, {"DATA", 'D', 8, 0}};
  const int appends = 5000;
  double rates[2] = {0, 0};
  for (int with_indexes = 0; with_indexes < 2; ++with_indexes) {
    std::string name = with_indexes ? "app3" : "app0";
    rd::tables::create_table(env, name, fields);
    if (with_indexes) {
      auto t = rd::tables::open_table(env, name, name, true);
      t->create_index("app3a", "pkasa+DESCEND(kod13)");
      t->create_index("app3b", "cena");
      t->create_index("app3c", "DTOS(data)+pkasa");
    }
    auto t = rd::tables::open_table(env, name, name, false);
    if (with_indexes) {
      t->open_index("app3a");
      t->open_index("app3b");
      t->open_index("app3c");
    }
    double start = now();
    for (int i = 0; i < appends; ++i) {
      t->append_blank();
      t->replace("PKASA", rd::tables::Value::C(i % 2 ? "01" : "02"));
      t->replace("KOD13", rd::tables::Value::C(random_key(rng).substr(0, 13)));
      t->replace("CENA", rd::tables::Value::N(static_cast<double>(rng() % 100000) / 100));
      t->replace("DATA", rd::tables::Value::D(2460000 + static_cast<int64_t>(rng() % 400)));
      t->unlock();
    }
    rates[with_indexes] = appends / (now() - start);
  }
  std::printf("shared appends per second: %.0f with three indexes, %.0f without\n", rates[1],
              rates[0]);
  result("shared appends per second, three indexes vs none (rate)", rates[1], rates[0], "/s",
         peak_kib());
  return 0;
}
