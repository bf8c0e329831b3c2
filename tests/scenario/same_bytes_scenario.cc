// A fixed run of the whole program whose files can be compared byte for byte with another build's:
// a small wholesale database, the register simulator as the driver, a fake clock and scripted
// keys, five polling cycles (an article send with one article refused, a plain sale, a line for an
// unknown code, a sale whose totals are rounded, a resend of the refused article and a sale of it,
// a readout with nothing sold), Esc, and then the end-of-day reconciliation of the directory.
//
//   same-bytes-scenario DIR [BUILD_DIR]
//
// DIR must not exist; BUILD_DIR (default: the build this program belongs to) holds kortodrv-sim
// and rd5471-dbcheck. Besides the program's own files DIR gets:
//   scenario_end.txt        the program's exit code and closing message
//   scenario_screens.txt    the screen at the start of every driver run and before Esc
//   scenario_reconcile.txt  what "rd5471-dbcheck reconcile ." printed, and its exit code
//
// Nothing in DIR depends on the real time except the simulator's run journal (kortosim_log.txt):
// the program's clock is fake, the sales lines are queued whole with their times, and each
// readout's sales file is given a modification time from a fixed base (the program keeps that
// time in its posted-file marker, robrd/sdNN.pst).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/error_handler.h"
#include "app/program.h"
#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "support/fakes.h"
#include "support/wholesale_schema.h"
#include "tables/mem_file.h"
#include "tables/work_areas.h"

namespace {

namespace fs = std::filesystem;
namespace key = rd::platform::key;
using rd::tables::Value;

// --- the database ------------------------------------------------------------------------------

// One article of the stock table, warehouse 1.
struct Article {
  const char* index;
  const char* code;  // KOD13
  const char* name;
  const char* unit;
  double net_price;    // CENA0
  double gross_price;  // CENA2, the register's price
  const char* vat;     // PODATEK0
};

// The article the simulator refuses at the first send (sold after the resend).
constexpr const char* kRefusedCode = "5900004000019";

const std::vector<Article>& articles() {
  static const std::vector<Article> kArticles = {
      {"KAW001", "5901234123457", "KAWA MIELONA 250G", "szt", 10.5, 15.99, "23"},
      {"HER001", "5900001000012", "HERBATA CZARNA 100 TOREB.", "szt", 6.2, 8.49, "23"},
      {"CUK001", "5900002000011", "CUKIER BIALY 1KG", "szt", 3.1, 4.29, " 5"},
      {"MLE001", "5900003000010", "MLEKO 3,2% 1L", "szt", 2.35, 3.19, " 5"},
      {"SER001", "2800001000005", "SER GOUDA (WAGA)", "kg", 21.4, 29.9, " 5"},
      {"PIW001", kRefusedCode, "PIWO JASNE 0,5L", "szt", 2.6, 3.99, "23"},
      {"CHL001", "5900005000018", "CHLEB ZYTNI 500G", "szt", 3.3, 4.59, "ZW"},
  };
  return kArticles;
}

// The company table (working period 05/24), the period's tables with the articles above, the
// document counter of "SD " at 7, and the settings file with the VAT groups.
bool make_database(rd::platform::FileSystem& files, rd::tables::TableEnv& env) {
  namespace t = rd::test;
  const std::string period = "24\\05";
  files.make_directory("24");
  files.make_directory(period);
  std::vector<t::Record> stock;
  for (const Article& a : articles()) {
    stock.push_back({{"MAG", Value::C("1")},
                     {"INDEKS", Value::C(a.index)},
                     {"KOD13", Value::C(a.code)},
                     {"NAZWA", Value::C(a.name)},
                     {"JM", Value::C(a.unit)},
                     {"CENA0", Value::N(rd::platform::Decimal::from_double(a.net_price).value())},
                     {"CENA1", Value::N(rd::platform::Decimal::from_double(a.gross_price).value())},
                     {"CENA2", Value::N(rd::platform::Decimal::from_double(a.gross_price).value())},
                     {"PODATEK0", Value::C(a.vat)},
                     {"ILOSC", Value::N(100)}});
  }
  if (!t::create_company(env, "Hurtownia Spozywcza Scenariusz", "05/24") ||
      !t::create_filled(env, t::stock_table(period), stock) ||
      !t::create_empty(env, t::document_line_table(period)) ||
      !t::create_empty(env, t::document_header_table(period)) ||
      !t::create_filled(env, t::document_kind_table(period),
                        {{{"RD", Value::C("SD ")}, {"NRD", Value::N(7)}}}) ||
      !t::create_empty(env, t::customer_table(period))) {
    return false;
  }
  rd::tables::VariableStore settings;
  const char* groups[][2] = {{"J_PTUA", "23"}, {"J_PTUB", " 8"}, {"J_PTUC", " 5"}, {"J_PTUD", " 0"},
                             {"J_PTUE", " 0"}, {"J_PTUF", " 0"}, {"J_PTUZ", "ZW"}};
  for (const auto& g : groups) settings.set(g[0], Value::C(g[1]));
  return rd::tables::save_mem(files, "parametr.mem", settings, "J_*");
}

// --- the register ------------------------------------------------------------------------------

// The sales the register hands over at each readout, whole sales lines
//   S#<code>;<name>;<value in hundredths>;<quantity in thousandths>;<VAT group>;<hh:mm:ss>;
// Readout 1 hands over nothing (the register knows no articles yet).
const std::vector<std::vector<std::string>>& sales_by_readout() {
  static const std::vector<std::vector<std::string>> kSales = {
      {},
      // A plain sale of three lines.
      {"S#5901234123457;KAWA MIELONA 250G;3198;2000;A;10:00:31;",
       "S#5900001000012;HERBATA CZARNA 100 TOREB.;849;1000;A;10:00:31;",
       "S#5900002000011;CUKIER BIALY 1KG;1287;3000;C;10:00:32;"},
      // A line for a code the stock does not know, and lines whose net values and VAT are
      // rounded: a weighed quantity and a value that is no multiple of the quantity.
      {"S#5909999999999;TOWAR NIEZNANY;1000;1000;A;10:00:52;",
       "S#2800001000005;SER GOUDA (WAGA);1038;347;C;10:00:53;",
       "S#5900003000010;MLEKO 3,2% 1L;955;3000;C;10:00:53;",
       "S#5900005000018;CHLEB ZYTNI 500G;459;1000;Z;10:00:54;"},
      // The refused article, sent again meanwhile, and one more line.
      {"S#5900004000019;PIWO JASNE 0,5L;798;2000;A;10:01:22;",
       "S#5901234123457;KAWA MIELONA 250G;1599;1000;A;10:01:23;"},
      {},
  };
  return kSales;
}

constexpr size_t kReadouts = 5;
// The first send of the article list refuses the article kRefusedCode.
constexpr const char* kControlFile = "kortosim_cp1.txt";
constexpr const char* kSalesQueue = "kortosim_cp1_sales.txt";
// The modification time given to the sales file of readout n: kSalesFileEpoch + 20 n seconds
// (2024-05-15 10:00:00 UTC onwards).
constexpr time_t kSalesFileEpoch = 1715767200;

// The screen's rows as text, headed by `title`.
std::string screen_text(const rd::platform::Screen& screen, const std::string& title) {
  std::string text = "--- " + title + "\n";
  for (int row = 0; row < rd::platform::kRows; ++row) text += screen.text(row) + "\n";
  return text;
}

// The real process runner with the scenario's part around each run of the driver: before a
// readout it queues that readout's sales, after it dates the sales file; after the third readout
// it schedules Alt+W (resend the refused articles), after the last one Esc, each ten seconds on
// into the pause between cycles. It notes the screen at the start of every run.
class ScenarioRunner : public rd::platform::ProcessRunner {
 public:
  ScenarioRunner(rd::test::FakeClock& clock, rd::test::ScriptedKeys& keys,
                 const rd::platform::Screen& screen)
      : clock_(clock), keys_(keys), screen_(screen) {}

  std::unique_ptr<rd::platform::RunningProcess> start(
      std::string_view command_line, rd::platform::ProcessResult* failure) override {
    const bool readout = command_line.find(" af=") != std::string_view::npos;
    ++runs_;
    screens += screen_text(
        screen_, "driver run " + std::to_string(runs_) + ": " + std::string(command_line));
    if (readout) {
      ++readouts_;
      std::ofstream queue(kSalesQueue, std::ios::binary | std::ios::trunc);
      if (readouts_ <= sales_by_readout().size()) {
        for (const std::string& line : sales_by_readout()[readouts_ - 1]) queue << line << "\n";
      }
    }
    auto process = rd::platform::real_process_runner().start(command_line, failure);
    if (!process) return process;
    return std::make_unique<Run>(std::move(process), *this, readout);
  }

  size_t readouts() const { return readouts_; }
  double esc_at = 0;  // when Esc is due on the monotonic clock (0: not scheduled)
  std::string screens;

 private:
  class Run : public rd::platform::RunningProcess {
   public:
    Run(std::unique_ptr<rd::platform::RunningProcess> process, ScenarioRunner& owner, bool readout)
        : process_(std::move(process)), owner_(owner), readout_(readout) {}
    bool wait(double seconds) override {
      const bool ended = process_->wait(seconds);
      if (ended && readout_ && !done_) {
        done_ = true;
        owner_.readout_ended();
      }
      return ended;
    }
    void end_all() override { process_->end_all(); }
    rd::platform::ProcessResult result() const override { return process_->result(); }

   private:
    std::unique_ptr<rd::platform::RunningProcess> process_;
    ScenarioRunner& owner_;
    bool readout_;
    bool done_ = false;
  };

  void readout_ended() {
    const time_t stamp = kSalesFileEpoch + 20 * static_cast<time_t>(readouts_);
    const struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    for (const char* name : {"data_out.txt", "DATA_OUT.TXT"}) {
      if (fs::exists(name)) utimensat(AT_FDCWD, name, times, 0);
    }
    const double later = clock_.monotonic() + 10;
    if (readouts_ == 3) keys_.push(key::kAltW, later);
    if (readouts_ == kReadouts) {
      esc_at = later;
      keys_.push(key::kEsc, later);
    }
  }

  rd::test::FakeClock& clock_;
  rd::test::ScriptedKeys& keys_;
  const rd::platform::Screen& screen_;
  size_t runs_ = 0;
  size_t readouts_ = 0;
};

// --- the run -----------------------------------------------------------------------------------

bool write_text(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Runs `command` through the shell: its standard output and exit code.
std::pair<std::string, int> command_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {out, -1};
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string quoted(const std::string& path) {
  std::string q = "'";
  for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int run_scenario(const fs::path& build_dir) {
  std::error_code ec;
  fs::copy_file(build_dir / "kortodrv-sim", "kortodrv.exe", ec);
  if (ec) {
    std::fprintf(stderr, "cannot copy %s: %s\n", (build_dir / "kortodrv-sim").c_str(),
                 ec.message().c_str());
    return 2;
  }
  if (!write_text(kControlFile,
                  std::string("mode scripted\nonce refuse-code ") + kRefusedCode + "\n")) {
    return 2;
  }

  // Wednesday 2024-05-15, 10:00:00 on the program's clock.
  rd::test::FakeClock clock;
  clock.set_date(2024, 5, 15);
  clock.set_seconds(36000);
  rd::platform::FileSystem& files = rd::platform::real_file_system();
  {
    rd::tables::TableEnv setup_env{files, clock, {}};
    if (!make_database(files, setup_env)) {
      std::fprintf(stderr, "the database could not be made\n");
      return 2;
    }
  }

  rd::test::ScriptedKeys keys{clock};
  rd::platform::Keyboard keyboard{keys, clock};
  rd::platform::Screen screen;
  ScenarioRunner processes{clock, keys, screen};
  rd::tables::TableEnv env{files, clock, {}};
  const double started = clock.monotonic();
  bool last_screen_taken = false;
  keys.on_wait = [&](double) {
    if (!last_screen_taken && processes.esc_at > 0 && clock.monotonic() >= processes.esc_at - 1) {
      last_screen_taken = true;
      processes.screens += screen_text(screen, "before Esc");
    }
    // Five cycles take some 100 seconds; an alert nobody answers would wait for ever.
    if (clock.monotonic() - started > 1000) {
      std::fprintf(stderr, "the program did not end: %zu readouts\n", processes.readouts());
      std::fputs(screen_text(screen, "now").c_str(), stderr);
      std::_Exit(3);
    }
  };
  rd::ProgramEnd end;
  {
    rd::Context ctx{rd::Services{files, clock, keyboard, screen, processes}, env};
    rd::install_error_handler(ctx);
    end = rd::run_program(ctx, [] {});
  }
  write_text("scenario_end.txt",
             "exit code " + std::to_string(end.code) + "\nmessage: " + end.message + "\n");
  write_text("scenario_screens.txt", processes.screens);
  if (processes.readouts() != kReadouts) {
    std::fprintf(stderr, "%zu readouts, not %zu\n", processes.readouts(), kReadouts);
    return 1;
  }

  // The reconciliation of the day's readouts, run in the directory so that it prints no path of
  // this run; its report goes in once it has ended, so it never reads its own output.
  const auto [report, code] =
      command_output(quoted((build_dir / "rd5471-dbcheck").string()) + " reconcile . 2>&1");
  write_text("scenario_reconcile.txt", report + "exit code " + std::to_string(code) + "\n");
  return end.code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s DIR [BUILD_DIR]\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::path build_dir = argc == 3 ? fs::path(argv[2]) : fs::path(RD_BUILD_DIR);
  std::error_code ec;
  build_dir = fs::absolute(build_dir, ec);
  if (fs::exists(dir) || !fs::create_directories(dir, ec)) {
    std::fprintf(stderr, "%s: give a directory that does not exist yet\n", argv[1]);
    return 2;
  }
  fs::current_path(dir, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", argv[1], ec.message().c_str());
    return 2;
  }
  return run_scenario(build_dir);
}
