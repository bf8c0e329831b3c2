// Crash test of the unattended program: the program (start-up and the polling loop on the fake
// clock, the real routines, the register simulator in its lively mode, a sample database on
// the real file system) runs in a forked child, which the test kills with SIGKILL at a random
// moment of the sales posting, the article build, the readout or the start-up after an earlier
// kill (which finishes what that kill cut short), many times over on the same files. After each
// kill:
//   - rd5471-dbcheck verify finds every table and index of the database sound, and every table
//     opens;
//   - the next run starts on the same files without a manual step and completes a cycle before
//     it is killed in turn.
// At the end every article line the ledger calls sent is held by the register, and every sale
// the simulated register handed over (it sells only articles it was sent, each readout others)
// is in exactly one document line and none is named in the error log "5471ERRO.TXT": the start
// after a kill finishes the posting the kill cut short. The shop's reconciliation says so too.
//
// Each run prints its seed; RD_CRASH_SEED=<n> runs the plan of that seed alone (after one run
// that is not killed). 30 kills by default (8 in the sanitizer build, RD_SANITIZED=1), 300
// with RD_LONG_TESTS=1.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/link.h"
#include "app/polling_loop.h"
#include "app/startup.h"
#include "proof/proof_support.h"
#include "support/fakes.h"
#include "support/fault_fs.h"
#include "tables/table.h"
#include "tables/work_areas.h"
#include "upload/interrupted_upload.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;
using Clock = std::chrono::steady_clock;

// The tables that outlive a cycle, with their index files (paths as on disk). The work tables
// of ROBRD are made anew by every cycle, and the indexes of the ledger and the refused-articles
// table by every use of them: they are not listed.
struct TableFiles {
  const char* table;
  std::vector<const char*> indexes;
};
const TableFiles kTables[] = {
    {"firma", {}},
    {"rd5471", {}},
    {"24/05/as", {"24/05/as", "24/05/as2", "24/05/as3"}},
    {"24/05/dow", {"24/05/dow1", "24/05/dow2", "24/05/dow3"}},
    {"24/05/dowod", {"24/05/dowod1", "24/05/dowod2"}},
    {"24/05/slow", {"24/05/slow"}},
    {"24/05/pk", {"24/05/pk"}},
    {"as5471", {}},
    {"as3x", {}},
};

// What the child tells the parent through the pipe, one byte each.
constexpr char kStartUp = 'U', kStarted = 'S', kReadout = 'R', kPosting = 'P', kBuild = 'B';
constexpr char kCycleDone = 'C';
constexpr char kTableError = 'E', kAllDone = 'D', kEnded = 'X';

int kills_to_make() {
  const char* flag = std::getenv("RD_LONG_TESTS");
  if (flag && std::string(flag) == "1") return 300;
  // A run under the sanitizers takes several times as long; fewer kills keep it in bounds.
  return std::getenv("RD_SANITIZED") ? 8 : 30;
}

void tell(int fd, char what) {
  ssize_t n = ::write(fd, &what, 1);
  (void)n;
}

// The real file system, telling the parent when the article build begins: its first write is
// the upload note.
class BuildWatch : public test::FaultFileSystem {
 public:
  explicit BuildWatch(int fd) : FaultFileSystem(platform::real_file_system()), fd_(fd) {}
  bool write_file(std::string_view name, std::string_view data) override {
    if (name == kUploadNote) tell(fd_, kBuild);
    return FaultFileSystem::write_file(name, data);
  }

 private:
  int fd_;
};

// Runs so far: each run's clock starts where a real clock would stand, two minutes after the
// start of the run before it (a run lasts at most three cycles), so that the readouts of all
// runs are archived and dated in the order they were taken.
int runs_started = 0;
constexpr double kRunSpacing = 120;
// The seed of the runs to come: each readout of a run sells with a seed of its own made from it,
// so that no two readouts hand over the same sales.
uint64_t run_seed = 0;

// The program in the child: start-up, then `cycles` cycles of the polling loop. Never returns.
[[noreturn]] void run_program(int fd, int cycles) {
  test::FakeClock clock;
  clock.advance(kRunSpacing * runs_started);
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  test::ScriptedProcesses processes;
  const std::string simulator = test::built_program("kortodrv-sim");
  // The moments the parent aims at: the readout begins with the driver's sales-read run, the
  // posting follows the end of that run, the build begins by writing the upload note.
  int readouts = 0;
  processes.action = [&](const std::string& command_line) {
    const bool readout = command_line.find(" af=T") != std::string::npos;
    if (readout) {
      std::ofstream("kortosim_cp1.txt") << "seed " << run_seed * 8 + ++readouts << "\n";
      tell(fd, kReadout);
    }
    platform::ProcessResult result = test::run_simulator(simulator, command_line);
    if (readout) tell(fd, kPosting);
    return result;
  };
  BuildWatch fs(fd);
  tables::TableEnv env{fs, clock, [&](const platform::RuntimeError& e) {
                         std::fprintf(stderr, "table error: %s\n", e.message().c_str());
                         tell(fd, kTableError);
                         return platform::ErrorAction::Default;
                       }};
  Context ctx{Services{fs, clock, keyboard, screen, processes}, env};
  Link link{ctx};
  try {
    tell(fd, kStartUp);
    start_up(link);
    tell(fd, kStarted);
    for (int cycle = 1; cycle <= cycles; ++cycle) {
      const double until = clock.monotonic() + kCyclePeriod + 1;
      while (clock.monotonic() < until) poll_once(link);
      tell(fd, kCycleDone);
    }
  } catch (const ProgramExit& e) {
    std::fprintf(stderr, "program ended (%d): %s\n", e.code, e.message.c_str());
    tell(fd, kEnded);
    _exit(3);
  }
  ctx.areas.close_all();
  tell(fd, kAllDone);
  _exit(0);
}

// One run of the program, killed `delay` after the child reports `phase` in cycle `kill_cycle`
// (no kill when kill_cycle is 0). `signals` holds what the child reported, in order.
struct ChildRun {
  std::string signals;
  bool killed = false;
  int exit_code = -1;
  // Time between the posting and the build, and between the build and the cycle's end, of the
  // first cycle, and the time of the start-up (for the delay ranges of later kills).
  double posting_us = 0, build_us = 0, startup_us = 0;
};

ChildRun run_child(int cycles, int kill_cycle, char phase, int64_t delay_us) {
  ChildRun run;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    run_program(pipe_fds[1], cycles);
  }
  ++runs_started;
  ::close(pipe_fds[1]);
  int cycle = 1;
  bool armed = false;
  Clock::time_point posted{}, built{}, kill_at{}, starting{};
  for (;;) {
    int timeout_ms = 60000;
    if (armed) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(kill_at - Clock::now());
      if (left.count() <= 0) {
        ::kill(pid, SIGKILL);
        run.killed = true;
        break;
      }
      timeout_ms = static_cast<int>(left.count() / 1000);
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    if (ready == 0 && !armed) {
      ADD_FAILURE() << "the program hangs; signals so far: " << run.signals;
      ::kill(pid, SIGKILL);
      break;
    }
    if (ready <= 0) continue;  // the kill falls due, or a signal interrupted the wait
    char c = 0;
    if (::read(pipe_fds[0], &c, 1) != 1) break;  // the child ended
    run.signals += c;
    const auto now = Clock::now();
    if (c == kStartUp) starting = now;
    if (c == kStarted) {
      run.startup_us = std::chrono::duration<double, std::micro>(now - starting).count();
    }
    if (cycle == 1 && c == kPosting) posted = now;
    if (cycle == 1 && c == kBuild) {
      built = now;
      run.posting_us = std::chrono::duration<double, std::micro>(built - posted).count();
    }
    if (cycle == 1 && c == kCycleDone && built != Clock::time_point{}) {
      run.build_us = std::chrono::duration<double, std::micro>(now - built).count();
    }
    if (c == kCycleDone) ++cycle;
    if (!armed && cycle == kill_cycle && c == phase) {
      armed = true;
      kill_at = now + std::chrono::microseconds(delay_us);
      if (delay_us == 0) {
        ::kill(pid, SIGKILL);
        run.killed = true;
        break;
      }
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  // The driver started by the killed program finishes its run on its own, as it would on a real
  // workstation; this process adopted it (child subreaper) and waits for it here.
  while (::waitpid(-1, &status, 0) > 0) {
  }
  return run;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The record count of a table (0 when it does not open).
uint32_t records_of(const char* table) {
  tables::TableEnv env{
      platform::real_file_system(), platform::real_clock(),
      [](const platform::RuntimeError&) { return platform::ErrorAction::Default; }};
  auto t = tables::open_table(env, table, "count", false);
  return t ? t->record_count() : 0;
}

// Whether a line of the tool's output is "<index of dow or dowod>: record N missing" for a record
// appended after `lines_before` / `headers_before` records: the one record the killed run was
// appending, written to the table while the stop came before its keys reached every index.
bool in_flight_key(const std::string& line, uint32_t lines_before, uint32_t headers_before) {
  unsigned long record = 0;
  char index[64] = {0};
  if (std::sscanf(line.c_str(), "24/05/%63[a-z0-9].ntx: record %lu missing", index, &record) != 2 ||
      line.find(" missing") + 8 != line.size()) {
    return false;
  }
  const std::string name = index;
  if (name.rfind("dowod", 0) == 0) return record > headers_before;
  if (name.rfind("dow", 0) == 0) return record > lines_before;
  return false;
}

// Every table checked by the administrator's tool and opened; the faults found. `tolerated`
// (may be null) counts the faults that pass `allowed` and are left out.
std::vector<std::string> check_database(const std::function<bool(const std::string&)>& allowed = {},
                                        int* tolerated = nullptr) {
  std::vector<std::string> faults;
  const std::string tool = test::built_program("rd5471-dbcheck");
  tables::TableEnv env{platform::real_file_system(), platform::real_clock(),
                       [&](const platform::RuntimeError& e) {
                         faults.push_back("open: " + e.message());
                         return platform::ErrorAction::Default;
                       }};
  for (const TableFiles& t : kTables) {
    if (!fsys::exists(std::string(t.table) + ".dbf")) {
      // The ledger and the refused-articles table exist once the first build made them.
      if (std::string(t.table) != "as5471" && std::string(t.table) != "as3x") {
        faults.push_back(std::string(t.table) + ".dbf is missing");
      }
      continue;
    }
    std::string command = tool + " verify " + t.table;
    for (const char* index : t.indexes) command += std::string(" ") + index;
    command += " > crash_verify.txt 2>&1";
    if (std::system(command.c_str()) != 0) {
      std::stringstream out(read_text("crash_verify.txt"));
      std::string rest;
      for (std::string line; std::getline(out, line);) {
        if (allowed && allowed(line)) {
          if (tolerated) ++*tolerated;
        } else {
          rest += line + "\n";
        }
      }
      if (!rest.empty()) faults.push_back(command + ":\n" + rest);
    }
    auto table = tables::open_table(env, t.table, "check", false);
    if (!table) {
      faults.push_back(std::string(t.table) + " does not open");
      continue;
    }
    for (const char* index : t.indexes) {
      if (!table->open_index(index)) faults.push_back(std::string(index) + ".ntx does not open");
    }
    uint32_t seen = 0;
    for (table->go_top(); !table->eof(); table->skip()) ++seen;
    (void)seen;
  }
  return faults;
}

// The sales line's article code and quantity in thousandths ("S#code;name;value;qty;...").
bool parse_sale(const std::string& line, std::string* code, long long* quantity) {
  std::vector<std::string> fields;
  std::stringstream s(line);
  std::string field;
  while (std::getline(s, field, ';')) fields.push_back(field);
  if (fields.size() < 4 || fields[0].size() < 2) return false;
  *code = fields[0].substr(2);
  *quantity = std::atoll(fields[3].c_str());
  return true;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a);
}

// Quantities in thousandths per article code: what the register handed over, what the documents
// hold, and what the error log names.
struct Accounts {
  std::map<std::string, long long> sold, booked, reported;
  int sold_lines = 0, booked_lines = 0, reported_lines = 0;
};

// `first_line`: the first document-line record written by this test (the sample database holds
// documents of its own).
Accounts take_accounts(uint32_t first_line) {
  Accounts a;
  std::string code;
  long long quantity = 0;
  std::stringstream sold(read_text("kortosim_cp1_sold.txt"));
  for (std::string line; std::getline(sold, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (parse_sale(line, &code, &quantity)) {
      a.sold[code] += quantity;
      ++a.sold_lines;
    }
  }
  // The error log: a record's sales line follows its "Nie odebrano" line.
  std::stringstream log(read_text("5471erro.txt"));
  bool next_is_sale = false;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (next_is_sale && parse_sale(line, &code, &quantity)) {
      a.reported[code] += quantity;
      ++a.reported_lines;
    }
    next_is_sale = line.rfind("Nie odebrano ", 0) == 0;
  }
  // The document lines, their article code taken from the stock record they name.
  tables::TableEnv env{
      platform::real_file_system(), platform::real_clock(),
      [](const platform::RuntimeError&) { return platform::ErrorAction::Default; }};
  std::map<std::string, std::string> code_of;  // MAG + INDEKS -> code
  if (auto stock = tables::open_table(env, "24/05/as", "as", false)) {
    for (stock->go_top(); !stock->eof(); stock->skip()) {
      std::string kod13 = trimmed(stock->get_string("KOD13"));
      code_of[stock->get_string("MAG") + stock->get_string("INDEKS")] =
          kod13.empty() ? trimmed(stock->get_string("INDEKS")) : kod13;
    }
  }
  if (auto lines = tables::open_table(env, "24/05/dow", "dow", false)) {
    for (uint32_t r = first_line; r <= lines->record_count(); ++r) {
      if (!lines->go_to(r) || lines->deleted() || lines->get_string("RD") != "SD ") continue;
      auto it = code_of.find(lines->get_string("MAG") + lines->get_string("INDEKS"));
      std::string c = it == code_of.end() ? "?" + lines->get_string("INDEKS") : it->second;
      a.booked[c] += (lines->get_number("ILOSC") * 1000).rounded(0).whole_part();
      ++a.booked_lines;
    }
  }
  return a;
}

// Ledger rows of register 01 whose article line the register does not hold: the ledger would
// keep the next builds from sending them.
std::vector<std::string> claimed_but_not_held() {
  std::set<std::string> held;
  std::stringstream memory(read_text("kortosim_cp1_plu.txt"));
  for (std::string line; std::getline(memory, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    held.insert(line);
  }
  std::vector<std::string> missing;
  tables::TableEnv env{
      platform::real_file_system(), platform::real_clock(),
      [](const platform::RuntimeError&) { return platform::ErrorAction::Default; }};
  if (auto ledger = tables::open_table(env, "as5471", "as5471", false)) {
    for (ledger->go_top(); !ledger->eof(); ledger->skip()) {
      std::string text = ledger->get_string("TEKST");
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (ledger->get_string("PKASA") == "01" && !held.count(text)) missing.push_back(text);
    }
  }
  return missing;
}

int64_t uniform(std::mt19937_64& random, int64_t high) {
  return std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(high, 0))(random);
}

TEST(Crash, KilledDuringPostingAndBuildLeavesSoundTablesAndLosesNoSale) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  test::TempDir dir;
  const std::string make_db = test::built_program("rd5471-sampledb") +
                              " . --articles 60 --period 05/24 --seed 7 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make_db.c_str()), 0) << make_db;
  const uint32_t first_line = records_of("24/05/dow") + 1;

  uint64_t base_seed = static_cast<uint64_t>(std::random_device{}()) % 1000000;
  int kills = kills_to_make();
  if (const char* replay = std::getenv("RD_CRASH_SEED")) {
    base_seed = std::strtoull(replay, nullptr, 10);
    kills = 1;
  }
  auto control = [](uint64_t seed) {
    run_seed = seed;
    std::ofstream out("kortosim.txt");
    out << "mode lively\nseed " << seed << "\nlively-sales 4\n";
  };

  // A first run that is not killed: the ledger is built and sent, and the times of the posting
  // and the build give the ranges of the kill delays.
  control(base_seed);
  ChildRun first = run_child(2, 0, 0, 0);
  ASSERT_EQ(first.exit_code, 0) << first.signals;
  ASSERT_EQ(first.signals.find(kTableError), std::string::npos) << first.signals;
  // The ranges follow the first cycle of the latest run (the first run's build sends every
  // article and takes longer than the later ones).
  double posting_us = std::max(first.posting_us, 200.0);
  double build_us = std::max(first.build_us, 1000.0);
  std::printf("posting takes about %.0f us, the build and send %.0f us\n", posting_us, build_us);

  double startup_us = 1000;  // the longest start-up that finished a killed run, so far
  const auto started = Clock::now();
  std::map<char, int> kills_in;
  int not_reached = 0, in_flight = 0;
  // Runs that end before their kill falls due do not count; at most twice as many runs again.
  int made = 0;
  for (int k = 0; made < kills && k < 3 * kills; ++k) {
    const uint64_t seed = base_seed + static_cast<uint64_t>(k);
    std::mt19937_64 random(seed);
    const int roll = static_cast<int>(uniform(random, 9));
    const char phase = roll < 5 ? kPosting : roll < 9 ? kBuild : kReadout;
    const double range = phase == kBuild ? build_us : posting_us;
    const int64_t delay = uniform(random, static_cast<int64_t>(range));
    control(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (RD_CRASH_SEED=" + std::to_string(seed) +
                 " replays it)");
    std::printf("run %d: seed %llu, kill at %c + %lld us\n", k + 1,
                static_cast<unsigned long long>(seed), phase, static_cast<long long>(delay));
    // The run after a kill completes its first cycle; it is killed in its second.
    const uint32_t lines_before = records_of("24/05/dow");
    const uint32_t headers_before = records_of("24/05/dowod");
    ChildRun run = run_child(2, 2, phase, delay);
    EXPECT_NE(run.signals.find(kStarted), std::string::npos) << run.signals;
    EXPECT_NE(run.signals.find(kCycleDone), std::string::npos)
        << "the run after a kill did not complete a cycle: " << run.signals;
    EXPECT_EQ(run.signals.find(kTableError), std::string::npos)
        << "table errors (see stderr): " << run.signals;
    EXPECT_EQ(run.signals.find(kEnded), std::string::npos) << run.signals;
    if (run.posting_us > 0) posting_us = std::max(run.posting_us, 200.0);
    if (run.build_us > 0) build_us = std::max(run.build_us, 1000.0);
    if (run.killed) {
      ++kills_in[phase];
      ++made;
    } else {
      ++not_reached;
    }
    // Right after the kill: sound, but for the keys of the one document record the run was
    // appending when the stop fell between its write and its index update.
    auto appended_now = [&](const std::string& line) {
      return in_flight_key(line, lines_before, headers_before);
    };
    for (const std::string& fault : check_database(appended_now, &in_flight)) {
      ADD_FAILURE() << "after the kill: " << fault;
    }
    // Every other time the start that finishes what the kill cut short is killed in turn, at
    // a random moment of its start-up; sound as well.
    if (uniform(random, 1) == 1) {
      ChildRun cut_start =
          run_child(0, 1, kStartUp, uniform(random, static_cast<int64_t>(startup_us)));
      if (cut_start.killed) {
        ++kills_in[kStartUp];
        for (const std::string& fault : check_database(appended_now, &in_flight)) {
          ADD_FAILURE() << "after the kill of a start: " << fault;
        }
      }
    }
    // The next start completes them; from then on everything is sound.
    ChildRun start = run_child(0, 0, 0, 0);
    EXPECT_EQ(start.exit_code, 0) << start.signals;
    startup_us = std::max(startup_us, start.startup_us);
    for (const std::string& fault : check_database()) ADD_FAILURE() << "after the start: " << fault;
    if (::testing::Test::HasFailure()) break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  // After the last kill the program starts once more and works on.
  control(base_seed + 1000003);
  ChildRun last = run_child(1, 0, 0, 0);
  EXPECT_EQ(last.exit_code, 0) << last.signals;
  EXPECT_EQ(last.signals.find(kTableError), std::string::npos) << last.signals;
  for (const std::string& fault : check_database()) ADD_FAILURE() << fault;

  // Every article the ledger calls sent is in the register.
  for (const std::string& text : claimed_but_not_held()) {
    ADD_FAILURE() << "the ledger calls sent what the register does not hold: " << text;
  }

  Accounts a = take_accounts(first_line);
  EXPECT_GT(a.sold_lines, 0);
  EXPECT_GT(a.booked_lines, 0);
  for (const auto& [code, quantity] : a.sold) {
    const long long booked = a.booked.count(code) ? a.booked.at(code) : 0;
    EXPECT_EQ(booked, quantity) << "article " << code << " not booked as often as sold";
  }
  EXPECT_EQ(a.reported_lines, 0) << "sales of known articles left for a person";
  for (const auto& [code, quantity] : a.booked) {
    EXPECT_TRUE(a.sold.count(code)) << "article " << code << " booked but never sold";
  }
  // The shop's reconciliation over every run: each archived sales line in exactly one document
  // line, whatever kill fell between its readout and its posting.
  const std::string reconcile =
      test::built_program("rd5471-dbcheck") + " reconcile . > crash_reconcile.txt 2>&1";
  const int reconciled = std::system(reconcile.c_str());
  EXPECT_TRUE(WIFEXITED(reconciled) && WEXITSTATUS(reconciled) == 0)
      << read_text("crash_reconcile.txt");
  EXPECT_EQ(read_text("crash_reconcile.txt").find("razem: odczytów 0,"), std::string::npos)
      << read_text("crash_reconcile.txt");
  EXPECT_NE(read_text("crash_reconcile.txt").find(", do wpisania ręcznie 0, nigdzie 0, w obu 0"),
            std::string::npos)
      << read_text("crash_reconcile.txt");
  std::printf(
      "%d kills (posting %d, build %d, readout %d; %d runs ended before the kill) in %.1f s, "
      "%d more of the start after one; "
      "%d index keys of a record being appended completed by the next start; "
      "%d sales handed over, %d in documents, %d named in the error log\n",
      kills_in[kPosting] + kills_in[kBuild] + kills_in[kReadout], kills_in[kPosting],
      kills_in[kBuild], kills_in[kReadout], not_reached, seconds, kills_in[kStartUp], in_flight,
      a.sold_lines, a.booked_lines, a.reported_lines);
}

}  // namespace
}  // namespace rd
