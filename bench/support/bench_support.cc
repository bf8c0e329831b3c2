// The shared benchmark helpers (see bench_support.h).
#include "support/bench_support.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace rd::bench {

// Helpers for timing work and reporting it. A benchmark wraps a step in seconds_of, hands such
// callables to paired, which interleaves them and reduces both sides to medians, and passes these
// to result for printing. The steady clock's origin is arbitrary, so only differences between two
// readings mean anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Dividing by 1e6 in floating point keeps the fraction: 2 s and 500000 us give 2.5.
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool available(const std::string& command) { return run(command + " >/dev/null 2>&1"); }

double seconds_of(const std::function<void()>& work) {
  const double start = now();
  work();
  return now() - start;
}

// Sorts its own copy, so the caller's order survives: {4, 1, 3, 2} gives 2.5. No figures give 0,
// which result() shows as a missing baseline.
double median(std::vector<double> figures) {
  if (figures.empty()) return 0;
  std::sort(figures.begin(), figures.end());
  const size_t n = figures.size();
  return n % 2 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
}

Paired paired(int rounds, const std::function<double()>& ours,
              const std::function<double()>& baseline) {
  Paired p;
  std::vector<double> mine;
  // The extra leading run puts a baseline on both sides of each of our runs: 3 rounds make 4
  // baseline figures.
  p.baselines.push_back(baseline());
  for (int i = 0; i < rounds; ++i) {
    mine.push_back(ours());
    p.baselines.push_back(baseline());
  }
  p.ours = median(mine);
  p.baseline = median(p.baselines);
  return p;
}

std::string spread(const std::vector<double>& figures) {
  std::string out;
  char buf[32];
  for (double f : figures) {
    std::snprintf(buf, sizeof buf, "%.3f", f);
    out += (out.empty() ? "" : " / ") + std::string(buf);
  }
  return out;
}

void result(const std::string& what, double ours, double base, const char* unit, long peak) {
  if (base <= 0) {
    std::printf("RESULT|%s|%.3f %s|-|-|%ld KiB\n", what.c_str(), ours, unit, peak);
  } else {
    std::printf("RESULT|%s|%.3f %s|%.3f %s|%.3g|%ld KiB\n", what.c_str(), ours, unit, base, unit,
                ours / base, peak);
  }
  std::fflush(stdout);
}

}  // namespace rd::bench
