// rd5471-dbcheck status over made-up status files: the exit code a monitoring check reads (0 well,
// 1 warning, 2 critical), the summary line that says why, one line per register, and --json.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/process.h"
#include "support/fakes.h"
#include "support/file_bytes.h"

namespace rd {
namespace {

using nlohmann::json;

// The local time `seconds_ago` seconds before now, as the status file writes it.
std::string ago(int seconds_ago) {
  // The age counts from this call, so it has grown a little by the time the tool reads the file;
  // an age set close to a limit could tip over it on a slow run.
  const std::time_t when = std::time(nullptr) - seconds_ago;
  std::tm local{};
  localtime_r(&when, &local);
  // Nineteen characters and the closing zero fit. The text carries no time zone, so it holds only
  // for a reader on the same local time.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// A process id that was just in use and is free now.
int ended_process() {
  // The child leaves by _exit, which skips the exit handlers and the flushing of output buffers
  // copied from the test process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child stays in the process table and its id still counts as
  // in use.
  waitpid(child, nullptr, 0);
  return child;
}

// A status file of this machine and process: the last cycle ended `cycle_ago` seconds ago, and
// register 01 was read `read_ago` seconds ago with a document.
json status(int cycle_ago, int read_ago) {
  // These values describe a healthy program: the pid is the running test itself, so a look for the
  // process finds it. Each case then changes just the fields it is about.
  return {{"program", "rd5471"},
          {"version", "1.0.0"},
          {"machine", platform::machine_name()},
          {"pid", getpid()},
          {"started", ago(3600)},
          {"last_cycle_end", ago(cycle_ago)},
          {"cycle_seconds", 20},
          {"last_cycle_seconds", 1.5},
          {"error_log_bytes", 0},
          {"registers", json::array({{{"number", "01"},
                                      {"description", "Stoisko żółte"},
                                      {"readout",
                                       {{"at", ago(read_ago)},
                                        {"result", "document"},
                                        {"sales", 3},
                                        {"document", "SD 12"},
                                        {"error", ""}}},
                                      {"send", nullptr},
                                      {"sales_waiting", 0},
                                      {"sales_named_today", 0}}})}};
}

struct ToolRun {
  int code;
  std::string out;
};

// The file goes into the current directory, which the tool is given as ".". Written in binary, it
// holds exactly the bytes of `text`, which the --json comparison relies on.
ToolRun status_of(const std::string& text, const std::string& options = "") {
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // tool starts.
  std::ofstream("5471stat.json", std::ios::binary) << text;
  const int raw = std::system(
      (test::built_program("rd5471-dbcheck") + " status . " + options + " >out.txt 2>err.txt")
          .c_str());
  // system() returns a wait status, not an exit code; a run ended by a signal gives -1, which no
  // case expects.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::slurp("out.txt")};
}

TEST(StatusCommand, ExitCodeAndWhyForEachState) {
  test::TempDir dir;
  const int gone = ended_process();
  struct Case {
    const char* what;
    json file;
    int code;
    const char* says;  // in the summary line
  };
  json waiting = status(10, 15);
  waiting["registers"][0]["sales_waiting"] = 2;
  json named = status(10, 15);
  named["registers"][0]["sales_named_today"] = 1;
  json ended = status(10, 15);
  ended["pid"] = gone;
  // Copied after the pid was changed, so it names the ended process too; only the other machine
  // name keeps it from being critical.
  json elsewhere = ended;
  elsewhere["machine"] = platform::machine_name() + "-other";
  json no_cycle = status(10, 15);
  // With no cycle finished, the age is taken from the start: 400 seconds is over six minutes.
  no_cycle["last_cycle_end"] = nullptr;
  no_cycle["started"] = ago(400);
  // cycle_seconds is 20, so three cycle times are 60 seconds: a reading 15 seconds old passes, 120
  // gives the warning and 660 the critical state.
  const Case cases[] = {
      {"all read lately, nothing waits", status(10, 15), 0, "OK - kasy odczytane: 1"},
      {"sales wait", waiting, 1, "UWAGA - kasa 01: sprzedaży czeka 2"},
      {"sales named today", named, 1, "UWAGA - kasa 01: sprzedaży w 5471ERRO.TXT dziś 1"},
      {"read over three cycle times ago", status(10, 120), 1, "UWAGA - kasa 01 odczytana 2 min"},
      {"not read for eleven minutes", status(10, 660), 2, "KRYTYCZNY - kasa 01 nieodczytana"},
      {"last cycle six minutes ago", status(360, 15), 2, "KRYTYCZNY - ostatni cykl zakończony 6"},
      {"no cycle six minutes after the start", no_cycle, 2, "KRYTYCZNY - żaden cykl"},
      {"the process is gone", ended, 2, "KRYTYCZNY - program nie działa (pid "},
      {"a process of another machine is not looked for", elsewhere, 0, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = status_of(c.file.dump());
    EXPECT_EQ(run.code, c.code) << run.out;
    // rfind from position 0 matches only at the very start, so the summary must come first in the
    // output.
    EXPECT_EQ(run.out.rfind(c.says, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nkasa 01 Stoisko żółte: odczyt "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("dowód SD 12 (sprzedaży: 3)"), std::string::npos) << run.out;
  }
}

TEST(StatusCommand, JsonIsTheFileAndAMissingOrBrokenFileIsCritical) {
  test::TempDir dir;
  const std::string text = status(10, 660).dump(2);
  // The indented dump would differ from a compact rewrite, so equality shows the file's own text
  // is printed. The exit code is still 2, for the reading 660 seconds old.
  const ToolRun json_run = status_of(text, "--json");
  EXPECT_EQ(json_run.out, text);
  EXPECT_EQ(json_run.code, 2);
  // An empty file, text cut short, and valid JSON that is an array instead of an object all count
  // as unreadable.
  for (const char* broken : {"", "{\"registers\": [", "[1, 2]"}) {
    SCOPED_TRACE(broken);
    const ToolRun run = status_of(broken);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out.rfind("KRYTYCZNY - plik ./5471stat.json nieczytelny", 0), 0u) << run.out;
  }
  std::filesystem::remove("5471stat.json");
  // Run directly, because status_of would write the file again.
  const int raw =
      std::system((test::built_program("rd5471-dbcheck") + " status . >out.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(test::slurp("out.txt").rfind("KRYTYCZNY - brak pliku", 0), 0u);
}

}  // namespace
}  // namespace rd
