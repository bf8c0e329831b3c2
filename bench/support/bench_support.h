// What every benchmark shares: a steady clock, the peak memory, running a command, timing a
// baseline several times around our own figure (the median is reported, so one slow run of a
// busy machine does not swing the ratio), and the result row that scripts/bench.sh gathers:
//   RESULT|what was measured|our figure|baseline figure|ratio|peak memory
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rd::bench {

// Seconds on the steady clock.
double now();
// Seconds of CPU this process has used so far, in user and system mode together: a measure a
// busy machine does not stretch as it stretches the wall clock.
double cpu_seconds();
// Peak resident memory of this process in KiB.
long peak_kib();
// Runs a shell command; true when it exits 0.
bool run(const std::string& command);
// True when the command exits 0 with its output thrown away (to learn whether a tool exists).
bool available(const std::string& command);

// Seconds one call of `work` takes.
double seconds_of(const std::function<void()>& work);
// The median of the figures (the middle one, or the mean of the two middle ones).
double median(std::vector<double> figures);

// Times `ours` and `baseline` in turns: the baseline `rounds` + 1 times, our work `rounds`
// times between them (B O B O ... B), and gives the median of each.
struct Paired {
  double ours = 0;
  double baseline = 0;
  std::vector<double> baselines;  // every baseline figure, for the detail line
};
Paired paired(int rounds, const std::function<double()>& ours,
              const std::function<double()>& baseline);

// "a / b / c" of the figures with three decimals (the spread behind a median).
std::string spread(const std::vector<double>& figures);

// A result row. `ratio` is ours / baseline; with no baseline (base <= 0) the row shows "-".
void result(const std::string& what, double ours, double base, const char* unit, long peak);

}  // namespace rd::bench
