// The register link under load: the whole program (start-up, every routine wired in, the polling
// loop on the fake clock, the real file system) posts the sales of several registers played by
// the register simulator in its lively mode, for a number of cycles, while three other processes
// act as wholesale stations on the same period tables (wholesale_station.h), then one cycle more
// once the stations are gone (which does the work their holds made wait). Afterwards:
//   - nothing waits any more (sales kept aside, stock changes of held records);
//   - every sale the simulator handed over is in exactly one document line of the link's
//     documents of its register, or else named in the error log as not received;
//   - no two "SD " documents share a number, none lies above the counter, and every document
//     line belongs to one header;
//   - every stock quantity is its start, minus the quantities of the link's document lines, plus
//     the stations' recorded changes, plus the quantities the error log names as not taken off;
//     B_R_I likewise counts exactly the quantities taken off;
//   - no table error was raised in the link or in a station;
//   - rd5471-dbcheck verify finds every table and index sound.
// 30 cycles with 3 registers by default; 150 cycles with 4 registers with RD_LONG_TESTS=1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/link.h"
#include "app/polling_loop.h"
#include "app/startup.h"
#include "platform/cp852.h"
#include "posting/deferred_sales.h"
#include "posting/deferred_stock.h"
#include "proof/proof_support.h"
#include "proof/wholesale_station.h"
#include "support/fakes.h"
#include "tables/work_areas.h"
#include "upload/article_code.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;
using test::built_program;

constexpr int kStations = 3;
constexpr const char* kPeriod = "24\\05";
constexpr const char* kStopFile = "stations.stop";

struct Size {
  int cycles;
  int registers;
};

Size load_size() {
  const char* flag = std::getenv("RD_LONG_TESTS");
  if (flag && std::string(flag) == "1") return {150, 4};
  return {30, 3};
}

// The visible records of a table, each field as a value, with the record number under "#".
using Record = std::map<std::string, tables::Value>;
std::vector<Record> read_table(const std::string& name) {
  tables::TableEnv env{
      platform::real_file_system(), platform::real_clock(),
      [](const platform::RuntimeError&) { return platform::ErrorAction::Default; }};
  std::vector<Record> out;
  auto t = tables::open_table(env, name, "peek", false);
  if (!t) return out;
  for (t->go_top(); !t->eof(); t->skip()) {
    Record r;
    for (const auto& f : t->fields()) r[f.name] = t->get(f.name);
    r["#"] = tables::Value::N(t->recno());
    out.push_back(std::move(r));
  }
  return out;
}

// The lines of a text file (name as the program gives it), without their line ends.
std::vector<std::string> text_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string bytes;
  if (!platform::real_file_system().read_file(path, &bytes)) return lines;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// A sale as code, quantity in thousandths and value in hundredths, from a sales line
// "S#code;name;value;quantity;group;time;" (read from the right: the name is not examined).
std::string sale_key(const std::string& line) {
  std::vector<std::string> parts = split(line, ';');
  if (line.rfind("S#", 0) != 0 || parts.size() < 6) return "bad line " + line;
  const size_t n = parts.size();
  return parts[0].substr(2) + " q" + parts[n - 4] + " v" + parts[n - 5];
}

std::string line_key(const std::string& code, double quantity, double value) {
  return code + " q" + std::to_string(std::llround(quantity * 1000)) + " v" +
         std::to_string(std::llround(value * 100));
}

using Multiset = std::map<std::string, int>;

// What `a` holds beyond `b`, for the failure messages.
std::string excess(const Multiset& a, const Multiset& b) {
  std::string out;
  int shown = 0;
  for (const auto& [key, count] : a) {
    auto it = b.find(key);
    int more = count - (it == b.end() ? 0 : it->second);
    if (more > 0 && shown++ < 10) out += "  " + key + " x" + std::to_string(more) + "\n";
  }
  return out;
}

// How many readouts had their sales kept aside for a later cycle (their archive notes).
size_t readouts_kept_aside() {
  size_t kept = 0;
  std::error_code ec;
  for (const auto& file : fsys::recursive_directory_iterator("robrd/arch", ec)) {
    if (file.path().extension() == ".odl") ++kept;
  }
  return kept;
}

// The error log's records that name sales not received and stock changes not made.
struct ErrorLogNames {
  Multiset not_received;                    // sale keys
  std::map<std::string, double> not_taken;  // MAG + INDEKS -> quantity left on the stock
  int not_received_count = 0, not_taken_count = 0;
  int notes = 0;  // every record of the log
};

ErrorLogNames read_error_log() {
  ErrorLogNames names;
  const std::vector<std::string> lines = text_lines("5471ERRO.TXT");
  const std::string not_taken_title = cp852("Nie zdjęto ze stanu ");
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& title = lines[i];
    const std::string& text = lines[i + 1];
    if (title.rfind("Nie odebrano ", 0) == 0) {
      ++names.notes;
      ++names.not_received_count;
      ++names.not_received[sale_key(text)];
    } else if (title.rfind(not_taken_title, 0) == 0) {
      ++names.notes;
      // "MAG m INDEKS iiiiiiii ILOSC q.qqq"
      size_t at_index = text.find(" INDEKS "), at_quantity = text.find(" ILOSC ");
      if (text.rfind("MAG ", 0) != 0 || at_index == std::string::npos ||
          at_quantity == std::string::npos) {
        ADD_FAILURE() << "unreadable note: " << text;
        continue;
      }
      std::string mag = text.substr(4, at_index - 4);
      std::string indeks = text.substr(at_index + 8, at_quantity - at_index - 8);
      indeks.resize(8, ' ');
      ++names.not_taken_count;
      names.not_taken[mag + indeks] += std::atof(text.c_str() + at_quantity + 7);
    } else if (title.rfind("Nie ", 0) == 0) {
      ++names.notes;
    }
  }
  return names;
}

// The stations as child processes: started before the program opens anything (so that no
// descriptor or lock of the program is inherited), stopped and reaped by the destructor.
class Stations {
 public:
  void start(const std::vector<std::string>& rows) {
    for (int s = 1; s <= kStations; ++s) {
      pid_t pid = fork();
      if (pid == 0) {
        test::StationPlan plan{s, kPeriod, rows, kStopFile, 1000u + static_cast<unsigned>(s)};
        _exit(test::WholesaleStation(plan).run());
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  // Stops every station; the exit codes, in station order.
  std::vector<int> stop() {
    std::ofstream(kStopFile) << "stop\n";
    std::vector<int> codes;
    for (pid_t pid : pids_) {
      int status = 0;
      waitpid(pid, &status, 0);
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    pids_.clear();
    return codes;
  }
  size_t count() const { return pids_.size(); }
  ~Stations() { stop(); }

 private:
  std::vector<pid_t> pids_;
};

std::map<std::string, int> station_figures(int station, std::vector<std::string>* errors) {
  std::map<std::string, int> figures;
  for (const std::string& line : text_lines(test::station_figures_file(station))) {
    size_t blank = line.find(' ');
    if (line.rfind("error ", 0) == 0) {
      errors->push_back(line.substr(6));
    } else if (blank != std::string::npos) {
      figures[line.substr(0, blank)] = std::atoi(line.c_str() + blank + 1);
    }
  }
  return figures;
}

TEST(MultiStationLoad, SalesNumbersStockAndFilesHoldUnderThreeStations) {
  const auto started = std::chrono::steady_clock::now();
  const Size size = load_size();
  test::TempDir dir;
  const std::string make_db = built_program("rd5471-sampledb") +
                              " . --articles 60 --period 05/24 --seed 11 > /dev/null 2>&1";
  ASSERT_EQ(std::system(make_db.c_str()), 0) << make_db;
  std::ofstream("kortosim.txt") << "mode lively\nlively-sales 4\n";

  // The stock at the start, and the rows the stations may change.
  const std::string stock_path = "24/05/as";
  std::map<std::string, double> start_quantity, start_bri;
  std::map<std::string, std::string> code_of;  // MAG + INDEKS -> the register's article code
  std::vector<std::string> rows;
  for (Record& r : read_table(stock_path)) {
    const std::string key = r["MAG"].str + r["INDEKS"].str;
    start_quantity[key] = r["ILOSC"].num.to_double();
    start_bri[key] = r["B_R_I"].num.to_double();
    code_of[key] = article_code(r["KOD13"].str, ArticleCodeRules{true, false});
    rows.push_back(key);
  }
  ASSERT_GT(rows.size(), 50u);
  const size_t headers_at_start = read_table("24/05/dowod").size();

  Stations stations;
  stations.start(rows);
  ASSERT_EQ(stations.count(), static_cast<size_t>(kStations));

  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  test::ScriptedProcesses processes;
  int lock_pauses = 0, open_pauses = 0;
  // Retry pauses of the program sleep for real (on the stations' scale), so that a station's
  // lock or exclusive open can end while the program waits for it.
  keys.on_wait = [&](double seconds) {
    if (seconds >= 1)
      ++open_pauses;
    else if (seconds >= 0.5)
      ++lock_pauses;
    test::fake_pause(seconds);
  };
  // The driver's part: the simulator, with a fresh seed for each readout so that every readout
  // sells other articles.
  const std::string simulator = built_program("kortodrv-sim");
  int readouts = 0;
  processes.action = [&](const std::string& command_line) {
    const std::string args = command_line.substr(command_line.find(' '));
    if (args.find(" af=T") != std::string::npos) {
      size_t cp = args.find(" cp=");
      const int port = cp == std::string::npos ? 0 : std::atoi(args.c_str() + cp + 4);
      std::ofstream("kortosim_cp" + std::to_string(port) + ".txt")
          << "seed " << 7000 + ++readouts << "\n";
    }
    return test::run_simulator(simulator, command_line);
  };
  std::vector<std::string> table_errors;
  tables::TableEnv env{platform::real_file_system(), clock, [&](const platform::RuntimeError& e) {
                         table_errors.push_back(e.message());
                         return platform::ErrorAction::Default;
                       }};
  Context ctx{Services{platform::real_file_system(), clock, keyboard, screen, processes}, env};
  Link link{ctx};
  start_up(link);

  // Several registers: start-up made the register table and left it open; the first rows are
  // described, each on its own port.
  {
    tables::Table* registers = ctx.areas.area(99);
    ASSERT_NE(registers, nullptr);
    for (int n = 1; n <= size.registers; ++n) {
      ASSERT_TRUE(registers->go_to(static_cast<uint32_t>(n)));
      registers->replace("POPIS", tables::Value::C("Kasa " + std::to_string(n)));
      registers->replace("PPORT", tables::Value::N(n));
    }
    registers->unlock();
  }

  try {
    for (int cycle = 1; cycle <= size.cycles; ++cycle) {
      const double until = clock.monotonic() + kCyclePeriod + 1;
      while (clock.monotonic() < until) ASSERT_TRUE(poll_once(link));
      // Between cycles the program holds no table: room for the stations' exclusive opens.
      test::sleep_ms(30);
    }
  } catch (const ProgramExit& e) {
    FAIL() << "the program ended (" << e.code << "): " << e.message;
  }
  const std::vector<int> exit_codes = stations.stop();
  for (int s = 0; s < kStations; ++s) EXPECT_EQ(exit_codes[s], 0) << "station " << s + 1;
  // Work the stations' holds made wait (sales without a counter number, stock changes of held
  // records) is done at the first cycle after they are gone, and nothing waits any more.
  const size_t kept_readouts = readouts_kept_aside();
  try {
    const double until = clock.monotonic() + kCyclePeriod + 1;
    while (clock.monotonic() < until) ASSERT_TRUE(poll_once(link));
  } catch (const ProgramExit& e) {
    FAIL() << "the program ended (" << e.code << "): " << e.message;
  }
  EXPECT_TRUE(waiting_sales(platform::real_file_system()).empty());
  EXPECT_EQ(waiting_stock_change_count(platform::real_file_system()), 0u);
  ctx.areas.close_all();

  // --- no table error anywhere --------------------------------------------------------------
  for (const std::string& e : table_errors) ADD_FAILURE() << "program: " << e;
  std::map<std::string, int> station_total;
  for (int s = 1; s <= kStations; ++s) {
    std::vector<std::string> errors;
    for (const auto& [name, count] : station_figures(s, &errors)) station_total[name] += count;
    for (const std::string& e : errors) ADD_FAILURE() << "station " << s << ": " << e;
  }

  // --- document numbers and the owner of every line -----------------------------------------
  std::vector<Record> headers = read_table("24/05/dowod");
  std::map<std::string, int> number_count;
  std::map<std::string, int> port_of_document;  // RD + NRD -> port (0: not the program's)
  int program_documents = 0, station_documents = 0;
  for (Record& h : headers) {
    const std::string number = h["RD"].str + h["NRD"].str;
    if (h["RD"].str == "SD ") {
      EXPECT_EQ(++number_count[number], 1) << "two documents numbered " << number;
    }
    const std::string nodb = h["NODB"].str;
    const size_t port_at = nodb.find(" Port:");
    if (static_cast<size_t>(h["#"].num.whole_part()) > headers_at_start &&
        port_at != std::string::npos) {
      port_of_document[number] = std::atoi(nodb.c_str() + port_at + 6);
      ++program_documents;
      EXPECT_EQ(nodb.substr(0, port_at), "Kasa " + std::to_string(port_of_document[number]));
    } else if (nodb.rfind("Stacja hurtowa ", 0) == 0) {
      port_of_document[number] = 0;
      ++station_documents;
    }
  }
  EXPECT_EQ(station_documents, station_total["documents"]);
  // Every number was reserved through the counter: none lies above it.
  double counter = -1, highest = 0;
  for (Record& k : read_table("24/05/slow")) {
    if (k["RD"].str == "SD ") counter = k["NRD"].num.to_double();
  }
  for (const auto& [number, count] : number_count) {
    highest = std::max(highest, std::atof(number.c_str() + 3));
  }
  EXPECT_GE(counter, highest) << "a document number above the counter";

  // --- every sale in exactly one line of its register's documents ---------------------------
  std::map<int, Multiset> sold, posted;
  Multiset sold_all, posted_all;
  int sales = 0;
  for (int port = 1; port <= size.registers; ++port) {
    for (const std::string& line : text_lines("kortosim_cp" + std::to_string(port) + "_sold.txt")) {
      if (line.empty()) continue;
      ++sold[port][sale_key(line)];
      ++sold_all[sale_key(line)];
      ++sales;
    }
  }
  std::map<std::string, double> taken_off;  // MAG + INDEKS -> quantity in the program's lines
  int program_lines = 0, station_lines = 0;
  for (Record& l : read_table("24/05/dow")) {
    if (l["RD"].str != "SD ") continue;
    EXPECT_EQ(number_count[l["RD"].str + l["NRD"].str], 1)
        << "the header of line " << l["LP"].str << " of " << l["NRD"].str;
    auto owner = port_of_document.find(l["RD"].str + l["NRD"].str);
    if (owner == port_of_document.end()) continue;  // a document of the sample database
    if (owner->second == 0) {
      ++station_lines;
      continue;
    }
    const std::string row = l["MAG"].str + l["INDEKS"].str;
    const std::string key =
        line_key(code_of[row], l["ILOSC"].num.to_double(), l["WARTOSC"].num.to_double());
    ++posted[owner->second][key];
    ++posted_all[key];
    taken_off[row] += l["ILOSC"].num.to_double();
    ++program_lines;
  }
  EXPECT_EQ(station_lines, station_total["document_lines"]);
  for (int port = 1; port <= size.registers; ++port) {
    EXPECT_EQ(excess(posted[port], sold[port]), "")
        << "lines of register " << port << "'s documents that it did not sell";
  }
  const ErrorLogNames named = read_error_log();
  Multiset accounted = posted_all;
  for (const auto& [key, count] : named.not_received) accounted[key] += count;
  EXPECT_EQ(excess(sold_all, accounted), "") << "sales neither posted nor in the error log";
  EXPECT_EQ(excess(accounted, sold_all), "") << "sales posted twice or posted and logged";
  EXPECT_GT(program_lines, 0);

  // --- stock: start - posted + stations' changes + what the error log names -----------------
  std::map<std::string, double> station_change;
  std::map<std::string, std::string> station_story;  // MAG + INDEKS -> the stations' changes
  int ledger_lines = 0;
  for (int s = 1; s <= kStations; ++s) {
    for (const std::string& line : text_lines(test::station_ledger_file(s))) {
      size_t semicolon = line.find(';');
      if (semicolon == std::string::npos) continue;
      station_change[line.substr(0, semicolon)] += std::atof(line.c_str() + semicolon + 1);
      station_story[line.substr(0, semicolon)] +=
          " " + std::to_string(s) + ":" + line.substr(semicolon + 1);
      ++ledger_lines;
    }
  }
  int rows_checked = 0;
  for (Record& r : read_table(stock_path)) {
    const std::string row = r["MAG"].str + r["INDEKS"].str;
    const double left_on = named.not_taken.count(row) ? named.not_taken.at(row) : 0;
    const double expected = start_quantity[row] - taken_off[row] + left_on + station_change[row];
    EXPECT_NEAR(r["ILOSC"].num.to_double(), expected, 0.0005)
        << row << ": start " << start_quantity[row] << ", posted " << taken_off[row]
        << ", named in the error log " << left_on << ", stations " << station_change[row] << " ("
        << station_story[row] << ")";
    EXPECT_NEAR(r["B_R_I"].num.to_double(), start_bri[row] + taken_off[row] - left_on, 0.0005)
        << row;
    ++rows_checked;
  }
  EXPECT_EQ(rows_checked, static_cast<int>(rows.size()));

  // --- every table and index sound -------------------------------------------------------------
  const std::string dbcheck = built_program("rd5471-dbcheck");
  std::vector<std::string> checks = {"firma",
                                     "24/05/as 24/05/as 24/05/as2 24/05/as3",
                                     "24/05/dow 24/05/dow1 24/05/dow2 24/05/dow3",
                                     "24/05/dowod 24/05/dowod1 24/05/dowod2",
                                     "24/05/slow 24/05/slow",
                                     "24/05/pk 24/05/pk",
                                     "rd5471",
                                     "as5471"};
  // The program's own article tables, with their index where one is left between cycles. The
  // tool takes its paths as written, so they are given as the program names new files.
  platform::FileSystem& fs = platform::real_file_system();
  if (fs.exists("AS5471.NTX")) checks.back() += " as5471";
  if (fs.exists("AS3X.DBF")) checks.push_back(fs.exists("AS3X.NTX") ? "as3x as3x" : "as3x");
  for (const std::string& args : checks) {
    const std::string cmd = "'" + dbcheck + "' verify " + args + " > dbcheck.out 2>&1";
    std::string out;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "verify " << args << ":\n"
                                           << (fs.read_file("dbcheck.out", &out) ? out : "");
  }

  // --- the shop's reconciliation of the run: every sale of the archive accounted for once ------
  {
    const std::string cmd = "'" + dbcheck + "' reconcile . > reconcile.out 2>&1";
    std::string report;
    const int status = std::system(cmd.c_str());
    fs.read_file("reconcile.out", &report);
    // The archive holds every readout: as many lines handed over as the simulator sold.
    EXPECT_NE(report.find(", odczytano " + std::to_string(sales) + ", "), std::string::npos)
        << report;
    EXPECT_NE(report.find(", nigdzie 0, w obu 0, dwa razy 0\n"), std::string::npos) << report;
    // The all-clear only when no line is left for a person or for a later cycle.
    const bool all_posted =
        report.find(", czeka na program 0, do wpisania ręcznie 0, ") != std::string::npos;
    ASSERT_TRUE(WIFEXITED(status)) << report;
    EXPECT_EQ(WEXITSTATUS(status), all_posted ? 0 : 1) << report;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%d cycles, %d registers, %d readouts: %d sales; link: %d documents, %d lines, %d sales "
      "and %d stock changes named in the error log (%d records), %zu readouts kept aside, %d "
      "lock and %d open retry pauses\n",
      size.cycles, size.registers, readouts, sales, program_documents, program_lines,
      named.not_received_count, named.not_taken_count, named.notes, kept_readouts, lock_pauses,
      open_pauses);
  std::printf(
      "%d stations: %d documents, %d lines, %d stock changes, %d long holds, %d (+%d long) "
      "counter holds, %d exclusive opens (%d refused), %d locks given up, %d lock or open retry "
      "pauses, %d "
      "ledger lines; %.1f s\n",
      kStations, station_total["documents"], station_total["document_lines"],
      station_total["stock_changes"], station_total["long_holds"], station_total["counter_holds"],
      station_total["long_counter_holds"], station_total["exclusive_opens"],
      station_total["exclusive_refused"], station_total["lock_given_up"],
      station_total["lock_or_open_pauses"], ledger_lines, seconds);
}

}  // namespace
}  // namespace rd
