// The polling loop on a fake clock: when cycles run (20 s after the last one, restarted by Alt+P,
// Alt+E and Alt+W but not by F8 and F9, across midnight), which registers a cycle serves, the
// receive-only mode, the send step and its 15-byte rule, the erasing keys and Esc. The cycle runs
// the real routines; the scripted driver plays the register and records each run.
#include "app/polling_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/register_cycle.h"
#include "app/startup.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "platform/stop_request.h"
#include "upload/ledger.h"
#include "upload/send_report.h"
#include "viewer/text_viewer.h"
#include "wholesale/context_fixture.h"
#include "wholesale/database.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

namespace key = platform::key;

class PollingLoopTest : public ::testing::Test, public test::ContextFixture {
 protected:
  void SetUp() override {
    test::make_mini_database(ctx, true, {"Stoisko 1", "", "   ", "Kasa 4"});
    // Each driver run: a readout (its command line asks for the sales, "af=T") or a send, with
    // what the status row showed meanwhile.
    processes.action = [this](const std::string& line) {
      platform::ProcessResult r;
      r.exit_code = 0;
      if (line.find(" af=T") != std::string::npos) {
        events.push_back("readout " + ctx.NR_KASY);
        if (ctx.NR_KASY == "01") cycle_times.push_back(now());
        r.started = true;
        return r;
      }
      events.push_back("send " + ctx.NR_KASY + " [" + screen.text(22).substr(0, 34) + "]");
      r.started = driver_runs;
      if (!driver_runs) r.error = "not found";
      return r;
    };
    start = now();
    start_up(link);
  }

  // Passes of the loop until `seconds` of fake time have gone by (or Esc).
  bool run_for(double seconds) {
    const double until = now() + seconds;
    while (now() < until) {
      if (!poll_once(link)) return false;
    }
    return true;
  }

  std::string file(const char* name) {
    std::string text;
    ctx.fs.read_file(name, &text);
    return text;
  }

  std::vector<std::string> events;  // driver runs
  std::vector<double> cycle_times;
  double start = 0;
  bool driver_runs = true;
};

TEST_F(PollingLoopTest, FirstCycleALittleAfter20SecondsServesDescribedRegistersOnly) {
  ASSERT_TRUE(run_for(20.5));
  ASSERT_EQ(cycle_times.size(), 1u);
  EXPECT_GT(cycle_times[0] - start, 20.0);
  EXPECT_LE(cycle_times[0] - start, 20.1 + 1e-9);
  // The stock table holds no article to send: the builds leave only the upload's header.
  EXPECT_EQ(events, (std::vector<std::string>{"readout 01", "readout 04"}));
  EXPECT_EQ(file("data_in.txt"), "S;I;1; ; ;\r\n");
  EXPECT_EQ(ctx.NR_KASY, "04");
  EXPECT_EQ(ctx.PORT, 4);
  EXPECT_EQ(ctx.PS_MAG, "1   ");
  for (int area = 1; area <= tables::kWorkAreas; ++area) EXPECT_EQ(ctx.areas.area(area), nullptr);
}

TEST_F(PollingLoopTest, CommandsRestartTheTimerButErasingKeysDoNot) {
  struct Case {
    int key;
    bool restarts;
    bool opens;  // a window that waits for Esc: the Esc typed a second later closes it
  } cases[] = {{key::kAltP, true, true},   // the register editor
               {key::kAltE, true, true},   // the error log viewer
               {key::kAltW, true, false},  // no AS3X.DBF: "Brak bledow"
               {key::kF8, false, false},  {key::kF9, false, false}, {'x', false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(run_for(25));  // past a cycle
    events.clear();
    cycle_times.clear();
    const double last_end = now();
    link.last_cycle_end_monotonic = last_end;  // as if a cycle ended now
    keys.push(c.key, last_end + 10);
    // Taken by the window the key opened; had none opened, it would end the loop.
    if (c.opens) keys.push(key::kEsc, last_end + 11);
    ASSERT_TRUE(run_for(21));
    EXPECT_TRUE(keys.empty());
    if (c.restarts) {
      EXPECT_TRUE(cycle_times.empty());
      ASSERT_TRUE(run_for(12));
      ASSERT_EQ(cycle_times.size(), 1u);
      EXPECT_GT(cycle_times[0] - last_end, 30.0);
    } else {
      ASSERT_EQ(cycle_times.size(), 1u);
      EXPECT_LE(cycle_times[0] - last_end, 20.1 + 1e-9);
    }
  }
}

TEST_F(PollingLoopTest, EditorAndViewerLeaveOneBlankInTheKeyboard) {
  keys.push(key::kAltP);
  keys.push(key::kEsc);          // closes the editor
  keys.push('q');                // typed meanwhile
  ASSERT_TRUE(poll_once(link));  // Alt+P
  EXPECT_TRUE(keyboard.has_key());
  EXPECT_EQ(keyboard.inkey(0), ' ');
  EXPECT_FALSE(keyboard.has_key());  // the key typed meanwhile was dropped
}

// The viewer left open over two cycle times closes itself after 3 minutes without a key, says so,
// and the next cycle reads the registers.
TEST_F(PollingLoopTest, AViewerLeftOpenClosesItselfAndTheCycleGoesOn) {
  close_idle_windows(link);
  ctx.fs.write_file("5471ERRO.TXT", "Nie odebrano 10:00 15.05\r\nS;1;A;1;1;\r\n");
  ASSERT_TRUE(run_for(21));
  const size_t readouts = cycle_times.size();
  ASSERT_GE(readouts, 1u);
  keys.push(key::kAltE);
  const double opened = now();
  ASSERT_TRUE(poll_once(link));  // the viewer, until it gives up
  EXPECT_GE(now() - opened, kWindowIdleLimit);
  EXPECT_LT(now() - opened, kWindowIdleLimit + 1);
  EXPECT_NE(link.log.TEKST[link.log.LINIA].find(cp852("okno zamknięte po 3 min bez klawisza")),
            std::string::npos);
  ASSERT_TRUE(run_for(25));
  EXPECT_EQ(cycle_times.size(), readouts + 1);
}

// A stop request from outside (SIGTERM) with a window open: the window closes as Esc would, the
// loop ends with the program's usual way out, and the activity log and the error log say why.
TEST_F(PollingLoopTest, AStopRequestClosesTheOpenWindowAndEndsTheLoop) {
  for (int window : {key::kAltP, key::kAltE}) {
    SCOPED_TRACE(window);
    ctx.fs.write_file("5471ERRO.TXT", "Nie odebrano 10:00 15.05\r\nS;1;A;1;1;\r\n");
    keyboard.clear();  // the blank the last window left
    keys.push(window);
    int waits = 0;
    keys.on_wait = [&](double) {
      if (++waits == 3) platform::request_stop(15);
    };
    EXPECT_FALSE(poll_once(link) && poll_once(link));
    keys.on_wait = nullptr;
    platform::request_stop(0);
    EXPECT_NE(link.log.TEKST[link.log.LINIA].find(cp852("zatrzymano na żądanie")),
              std::string::npos);
    EXPECT_NE(file("5471ERRO.TXT").find("Zatrzymano"), std::string::npos);
  }
}

// A stop requested while a register's driver runs: that register's sales are posted, nothing
// more is sent or read in the cycle, and the loop ends.
TEST_F(PollingLoopTest, AStopRequestDuringACycleEndsItAfterTheRegisterBeingServed) {
  auto readout = processes.action;
  processes.action = [&](const std::string& line) {
    platform::request_stop(15);
    return readout(line);
  };
  EXPECT_FALSE(run_for(25));
  platform::request_stop(0);
  EXPECT_EQ(events, std::vector<std::string>{"readout 01"});
}

TEST_F(PollingLoopTest, CyclesGoOnAcrossMidnight) {
  clock.set_seconds(86400 - 30);
  start_up(link);
  ASSERT_TRUE(run_for(100));
  ASSERT_EQ(cycle_times.size(), 4u);
  for (size_t i = 1; i < cycle_times.size(); ++i) {
    EXPECT_GT(cycle_times[i] - cycle_times[i - 1], 20.0);
    EXPECT_LE(cycle_times[i] - cycle_times[i - 1], 20.1 + 1e-9);
  }
  EXPECT_LT(clock.seconds(), 100);  // the day has changed
}

TEST_F(PollingLoopTest, ReceiveOnlyModeReadsAndPostsOnly) {
  link.POMIN_WYS = true;
  ASSERT_TRUE(run_for(20.5));
  EXPECT_EQ(events, (std::vector<std::string>{"readout 01", "readout 04"}));
  // No article list was built: the upload file holds the last readout's request.
  EXPECT_EQ(file("data_in.txt"), kSalesReadRequestFile);
}

// The send and recovery steps over an upload file of a given size, the driver's error file
// written before the send (a driver that does not run leaves an earlier run's file). Only a file
// the last build wrote whole is sent, once.
TEST_F(PollingLoopTest, SendOnlyWhenTheUploadHoldsMoreThan15Bytes) {
  const std::string sending = "send 01 [Przesylam dane kasa 01 - czekac...]";
  struct Case {
    int bytes;
    bool runs;
    std::string error;
    std::vector<std::string> runs_seen;
    std::string blad;     // the driver's answer handed to the recovery ("old": nothing was sent)
    bool written = true;  // the last build wrote the file whole
  } cases[] = {
      {12, true, "", {}, "old"},  // not sent: no answer
      {15, true, "", {}, "old"},
      {16, true, "", {sending}, ""},
      {16, true, "  E;7;  ", {sending}, "E;7;"},
      {16, true, "   ", {sending}, ""},
      {16, false, "E;7;", {sending}, ""},  // did not run: its error file is not read
      {16, true, "", {}, "old", false},    // not written by the last build: never sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_TRUE(INIT_DBF(ctx));
    ctx.fs.write_file("data_in.txt", std::string(c.bytes, 'x'));
    ctx.fs.write_file("error.txt", c.error);
    driver_runs = c.runs;
    events.clear();
    link.upload.list_written = c.written;
    const std::string blad = send_and_recover(link).value_or("old");
    EXPECT_EQ(events, c.runs_seen);
    EXPECT_EQ(blad, c.blad);
    EXPECT_FALSE(send_and_recover(link).has_value());  // the same list is not sent twice
    EXPECT_EQ(screen.text(22), std::string(80, ' '));
    ZAMKNIECIE_ZB(ctx);
  }
}

TEST_F(PollingLoopTest, ErasingKeys) {
  for (const char* f : {"as5471.dbf", "as5471.ntx", "as3x.dbf", "as3x.ntx"}) {
    std::ofstream(f) << "x";
  }
  keys.push(key::kF8);
  ASSERT_TRUE(poll_once(link));
  EXPECT_FALSE(std::filesystem::exists("5471erro.txt"));
  EXPECT_TRUE(std::filesystem::exists("as5471.dbf"));
  keys.push(key::kF9);
  ASSERT_TRUE(poll_once(link));
  for (const char* f : {"as5471.dbf", "as5471.ntx", "as3x.dbf", "as3x.ntx"}) {
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
  }
  keys.push(key::kF8);  // nothing left to erase: nothing happens
  ASSERT_TRUE(poll_once(link));
  // Alt+E without an error log, Alt+W without refused articles: "Brak bledow", no viewer/resend.
  std::vector<std::string> shown;
  keys.on_wait = [&](double) { shown.push_back(screen.text(17, 31, 71)); };
  keys.push(key::kAltE);
  ASSERT_TRUE(poll_once(link));
  ASSERT_TRUE(poll_once(link));  // the blank left by Alt+E
  keys.push(key::kAltW);
  ASSERT_TRUE(poll_once(link));
  EXPECT_TRUE(events.empty());
  int brak = 0;
  for (auto& s : shown) brak += s.find("Brak bledow") != std::string::npos;
  EXPECT_GE(brak, 2);
  // Alt+W also leaves its answer in the activity log.
  bool said = false;
  for (int r = 6; r <= 20; ++r) said = said || screen.text(r).find(nothing_held_message()) == 8;
  EXPECT_TRUE(said);
  // With an (empty) AS3X.DBF the resend runs: nothing to send, the emptied table is erased.
  test::make_table(ctx, kRejectedSpec, {}, {});
  keys.push(key::kAltW);
  ASSERT_TRUE(poll_once(link));
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(std::filesystem::exists("as3x.dbf"));
}

// Alt+E shows "Brak bledow" for an error log with nothing in it, as for none (the viewer for one
// with records: CommandsRestartTheTimerButErasingKeysDoNot).
TEST_F(PollingLoopTest, AltEOnAnEmptyErrorLogSaysThereAreNoErrors) {
  const char* const contents[] = {nullptr, "", "\r\n \r\n"};  // nullptr: no file
  for (const char* content : contents) {
    SCOPED_TRACE(content ? content : "(none)");
    std::filesystem::remove("5471erro.txt");
    if (content) std::ofstream("5471erro.txt", std::ios::binary) << content;
    bool said_none = false;  // on any screen a key was waited for on
    keys.on_wait = [&](double) {
      for (int row = 0; row < platform::kRows; ++row) {
        said_none |= screen.text(row).find("Brak bledow") != std::string::npos;
      }
    };
    keys.push(key::kAltE);
    ASSERT_TRUE(poll_once(link));
    ASSERT_TRUE(poll_once(link));  // the blank left by Alt+E
    EXPECT_TRUE(said_none);
  }
}

// A file that stays is said in the activity log with the reason, and F9 stops at it: held lines
// never go while the ledger that calls them sent stays. F8 writes nothing into the error log it
// could not erase; F9 notes the failure there.
TEST_F(PollingLoopTest, ErasingKeysSayWhatStaysAndWhy) {
  const std::vector<std::string> all = {"5471erro.txt", "as5471.dbf", "as5471.ntx", "as3x.dbf",
                                        "as3x.ntx"};
  struct Case {
    int key;
    const char* stays;
    int err;
    std::vector<std::string> left;
    std::string line;
  } cases[] = {
      {key::kF8, "5471erro.txt", EACCES, all,
       cp852(" nie skasowano pliku 5471ERRO.TXT - brak uprawnień")},
      {key::kF9, "as5471.dbf", EBUSY, all,
       cp852(" nie skasowano pliku AS5471.DBF - plik w użyciu")},
      {key::kF9,
       "as3x.dbf",
       EROFS,
       {"5471erro.txt", "as3x.dbf", "as3x.ntx"},
       cp852(" nie skasowano pliku AS3X.DBF - brak uprawnień")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stays);
    for (const std::string& f : all) std::ofstream(f) << "x";
    faults.fail_file(c.stays, test::FaultFileSystem::Point::kRemove, c.err);
    keys.push(c.key);
    ASSERT_TRUE(poll_once(link));
    for (const std::string& f : all) {
      EXPECT_EQ(std::filesystem::exists(f),
                std::find(c.left.begin(), c.left.end(), f) != c.left.end())
          << f;
    }
    EXPECT_EQ(link.log.TEKST[link.log.LINIA].substr(8), c.line);
    const std::string error_log = file("5471erro.txt");
    if (c.key == key::kF8) {
      EXPECT_EQ(error_log, "x");
    } else {
      EXPECT_NE(error_log.find("Nie skasowano"), std::string::npos) << error_log;
      EXPECT_NE(error_log.find(c.line.substr(1)), std::string::npos) << error_log;
    }
    faults.fail_file("");
  }
}

// Once the calculator is bound, Alt+K on the main screen is just a key the loop ignores: no
// pop-up opens between cycles and the next cycle starts on time while keys are typed.
TEST_F(PollingLoopTest, BoundCalculatorNeverHoldsUpTheCycle) {
  bind_calculator_key(ctx, link.viewer.calculator);
  bool calculator_shown = false;
  keys.on_wait = [&](double) {
    if (screen.text(24).find("KALKULATOR") != std::string::npos) calculator_shown = true;
  };
  keys.push(key::kAltK, start + 5);
  keys.push('7', start + 6);
  keys.push('+', start + 7);
  keys.push(key::kAltK, start + 15);
  keys.push(key::kEsc, start + 80);  // what would close a calculator left open
  ASSERT_TRUE(run_for(25));
  ASSERT_EQ(cycle_times.size(), 1u);
  EXPECT_GT(cycle_times[0] - start, 20.0);
  EXPECT_LE(cycle_times[0] - start, 20.1 + 1e-9);
  EXPECT_FALSE(calculator_shown);
}

TEST_F(PollingLoopTest, EscEndsTheLoopAndClearsTheScreen) {
  keys.push(key::kEsc, now() + 3);
  EXPECT_FALSE(run_for(10));
  for (int row = 0; row < 25; ++row) EXPECT_EQ(screen.text(row), std::string(80, ' '));
}

TEST_F(PollingLoopTest, EscTakenByAMessageWindowDoesNotEndTheLoop) {
  keys.push(key::kF8);
  keys.push(key::kEsc, now() + 0.5);  // during "Kasuje plik 5471ERRO.TXT"
  EXPECT_TRUE(run_for(5));
  EXPECT_EQ(keyboard.lastkey(), key::kEsc);
}

TEST_F(PollingLoopTest, AHungDriverIsEndedTheCycleGoesOnAndEscTypedMeanwhileIsServedAfterIt) {
  // The driver of register 01 (COM1) never ends.
  processes.clock = &clock;
  processes.never_ends = [](const std::string& line) {
    return line.find(" cp=1 ") != std::string::npos;
  };
  keys.push(key::kEsc, now() + 25);  // typed while the cycle waits for the hung driver

  int passes = 0;
  while (poll_once(link) && ++passes < 10000) {
  }
  EXPECT_LT(passes, 10000) << "Esc was never served";
  EXPECT_EQ(processes.ended, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"readout 01", "readout 04"}));
  // The first cycle 20 s after start-up, then five minutes of waiting for the hung driver.
  EXPECT_GT(now() - start, 320);
  EXPECT_LT(now() - start, 321);
  std::string log;
  fs.read_file("5471erro.txt", &log);
  EXPECT_NE(log.find(cp852("Przerwany odczyt kasy 01")), std::string::npos) << log;
}

}  // namespace
}  // namespace rd
