// kortodrv-sim: a register simulator that stands in for the register driver program "kortodrv.exe"
// (tests, the demo, training). Installed as kortodrv.exe in the working directory, it is run by the
// program with the driver's command lines; people use its other commands to ring up sales.
//
//   kortodrv-sim if=data_in.txt af=T cp=N ct=20000 cs=S    readout of the register on port N
//   kortodrv-sim if=data_in.txt cp=N ct=20000 cs=S         send of an article list
//   kortodrv-sim ring cp=N CODE [QUANTITY]                 queue a sale at the register
//   kortodrv-sim status cp=N                               article memory and queued sales
//
// Exit code: 0 done, 1 the run failed (ERROR.TXT says why), 2 bad command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "article.h"
#include "control.h"
#include "register_runs.h"
#include "sim_files.h"

namespace kortosim {
namespace {

constexpr const char* kUsage =
    "usage: kortodrv-sim if=FILE [af=T] cp=PORT [ct=MS] [cs=SPEED]   (run as the register driver)\n"
    "       kortodrv-sim ring cp=PORT CODE [QUANTITY]                (queue a sale)\n"
    "       kortodrv-sim status cp=PORT                              (show the register)\n"
    "State lives in kortosim_* files of the working directory; see README.md.\n";

bool parse_number(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Lower case, as the program names every exchange file on disk.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

int bad_usage(const std::string& why) {
  std::fprintf(stderr, "kortodrv-sim: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// The driver's command line. A line the register cannot act on is also a driver error, so the
// program sees it in ERROR.TXT.
int driver_run(const std::vector<std::string>& args) {
  RunRequest request;
  long port = 0, speed = 0, timeout = 0;
  std::string problem;
  for (const std::string& arg : args) {
    size_t eq = arg.find('=');
    std::string key = lower(arg.substr(0, eq == std::string::npos ? arg.size() : eq));
    std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    if (key == "if" && !value.empty()) {
      request.upload_file = lower(value);
    } else if (key == "af") {
      request.readout = value == "T" || value == "t";
    } else if (key == "cp" && parse_number(value, 1, 99, &port)) {
      request.port = static_cast<int>(port);
    } else if (key == "cs" && parse_number(value, 1, 999999, &speed)) {
      request.speed = speed;
    } else if (key == "ct" && parse_number(value, 0, 999999, &timeout)) {
    } else if (problem.empty()) {
      problem = "bad argument " + arg;
    }
  }
  if (problem.empty() && request.upload_file.empty()) problem = "no if= upload file";
  if (problem.empty() && request.port == 0) problem = "no cp= port";
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  if (!problem.empty()) {
    write_driver_error("BLAD;;" + problem);
    journal(line + " -> " + problem);
    std::fprintf(stderr, "kortodrv-sim: %s\n", problem.c_str());
    return 1;
  }
  Control control;
  std::vector<std::string> problems;
  control.load(request.port, &problems);
  RunOutcome outcome = request.readout ? run_readout(request, control) : run_send(request, control);
  control.commit();
  for (const std::string& p : problems) outcome.summary += "; " + p;
  journal(line + " -> " + outcome.summary);
  return outcome.exit_code;
}

bool port_argument(const std::string& arg, int* port) {
  long value = 0;
  if (lower(arg.substr(0, 3)) != "cp=" || !parse_number(arg.substr(3), 1, 99, &value)) {
    return false;
  }
  *port = static_cast<int>(value);
  return true;
}

int ring(const std::vector<std::string>& args) {
  int port = 0;
  if (args.size() < 2 || args.size() > 3 || !port_argument(args[0], &port)) {
    return bad_usage("ring needs cp=PORT CODE [QUANTITY]");
  }
  ArticleMemory memory;
  memory.load(memory_file(port));
  const Article* article = memory.find(args[1]);
  if (!article) {
    std::fprintf(stderr,
                 "kortodrv-sim: article %s is not in the memory of the register on port %d\n",
                 args[1].c_str(), port);
    return 1;
  }
  std::string quantity = args.size() == 3 ? args[2] : "1";
  char* end = nullptr;
  double q = std::strtod(quantity.c_str(), &end);
  if (*end != '\0' || !(q > 0) || q > 99999) return bad_usage("bad quantity " + quantity);
  append_lines(queue_file(port), {args[1] + " " + quantity});
  std::printf("queued: %s x %s at %lld.%02lld\n", args[1].c_str(), quantity.c_str(),
              article->price / 100, article->price % 100);
  return 0;
}

int status(const std::vector<std::string>& args) {
  int port = 0;
  if (args.size() != 1 || !port_argument(args[0], &port)) return bad_usage("status needs cp=PORT");
  ArticleMemory memory;
  memory.load(memory_file(port));
  std::printf("register on port %d: %zu articles in memory\n", port, memory.all().size());
  std::vector<std::string> queued = read_lines(queue_file(port));
  std::printf("%zu sales queued for the next readout\n", queued.size());
  for (const std::string& q : queued) std::printf("  %s\n", q.c_str());
  return 0;
}

}  // namespace
}  // namespace kortosim

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kortosim::kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "ring") return kortosim::ring({args.begin() + 1, args.end()});
  if (args[0] == "status") return kortosim::status({args.begin() + 1, args.end()});
  return kortosim::driver_run(args);
}
