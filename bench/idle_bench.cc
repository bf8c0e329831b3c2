// Idle load of the program: the real program runs in a detached 80 x 25 terminal (tmux) on a
// sample database with the register simulator as its driver, and its own CPU time is sampled
// from /proc/<pid>/schedstat (nanoseconds) every half second for a minute, three polling cycles.
// Prints the share of one core over the whole minute (cycles included) and while it waits between
// cycles (the median half-second), each against the goal of 1% of a core. Asserts nothing.
// Usage: idle_bench [SECONDS]   (needs tmux; the program and tools are taken from its own folder)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// CPU time of the process in nanoseconds; -1 once it is gone.
long long cpu_ns(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

// The program's pid: the pane's process, or its child when a shell stands in between.
long program_pid(const std::string& session) {
  const long pane = std::atol(run("tmux display -p -t " + session + " '#{pane_pid}'").c_str());
  std::ifstream comm("/proc/" + std::to_string(pane) + "/comm");
  std::string name;
  comm >> name;
  if (name == "rd5471") return pane;
  return std::atol(run("pgrep -P " + std::to_string(pane) + " rd5471").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  if (std::system("tmux -V >/dev/null 2>&1") != 0) {
    std::printf("idle_bench: tmux is not installed, nothing measured\n");
    return 0;
  }
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir =
      fs::temp_directory_path() / ("rd5471-idle-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  if (std::system((quote((bin / "rd5471-sampledb").string()) + " " + quote(dir.string()) +
                   " --articles 200 >/dev/null")
                      .c_str()) != 0) {
    std::printf("idle_bench: the sample database could not be made\n");
    return 1;
  }
  fs::copy_file(bin / "kortodrv-sim", dir / "kortodrv.exe");

  const std::string session = "rd5471idle" + std::to_string(getpid());
  run("tmux new-session -d -s " + session + " -x 80 -y 25 -c " + quote(dir.string()) + " " +
      quote((bin / "rd5471").string()));
  long pid = 0;
  for (int i = 0; i < 100 && pid <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pid = program_pid(session);
  }
  if (pid <= 0) {
    std::printf("idle_bench: the program did not start\n");
    run("tmux kill-session -t " + session);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // past the start-up

  const double step = 0.5;
  std::vector<double> shares;
  const long long first = cpu_ns(pid);
  long long last = first;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < static_cast<int>(seconds / step); ++i) {
    std::this_thread::sleep_until(
        start + std::chrono::milliseconds(static_cast<int>((i + 1) * step * 1000)));
    const long long now = cpu_ns(pid);
    if (now < 0) break;
    shares.push_back((now - last) / (step * 1e9) * 100);
    last = now;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run("tmux send-keys -t " + session + " Escape");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  run("tmux kill-session -t " + session + " 2>/dev/null");
  fs::remove_all(dir);
  if (shares.empty()) {
    std::printf("idle_bench: the program ended during the measurement\n");
    return 1;
  }

  const double whole = (last - first) / (elapsed * 1e9) * 100;
  std::vector<double> sorted = shares;
  std::sort(sorted.begin(), sorted.end());
  const double idle = sorted[sorted.size() / 2];
  std::printf(
      "program CPU over %.0f s: %.3f%% of a core; median half-second %.3f%%, highest %.1f%%\n",
      elapsed, whole, idle, sorted.back());
  std::printf(
      "RESULT|idle program between cycles, %% of one core (baseline: the 1%% goal)|%.3f %%|1 "
      "%%|%.3f|-\n",
      idle, idle / 1.0);
  std::printf(
      "RESULT|program over %.0f s with cycles, %% of one core (baseline: the 1%% goal)|%.3f %%|1 "
      "%%|%.3f|-\n",
      elapsed, whole, whole / 1.0);
  return 0;
}
