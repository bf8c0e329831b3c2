// What the operator is told at start-up about settings that leave articles unsent or a settings
// file read only in part, what the program leaves behind when it ends because the database is
// unavailable, and the hold on sending after an Esc: each case its activity-log line and its
// error-log record, and none of them when nothing went wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/polling_loop.h"
#include "app/settings_check.h"
#include "app/startup.h"
#include "core/settings.h"
#include "exchange/activity_log.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "tables/mem_file.h"
#include "upload/upload_hold.h"
#include "wholesale/context_fixture.h"
#include "wholesale/database.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

using tables::Value;

class Announcements : public ::testing::Test, public test::ContextFixture {
 protected:
  std::string error_log() {
    std::string text;
    fs.read_file("5471ERRO.TXT", &text);
    return text;
  }
  // The activity-log messages so far, without their times.
  std::vector<std::string> activity() {
    std::vector<std::string> out;
    for (int i = 1; i <= link.log.LINIA && i <= 15; ++i) out.push_back(link.log.TEKST[i].substr(8));
    return out;
  }
};

// --- settings -------------------------------------------------------------------------------

struct SettingsCase {
  const char* name;
  std::vector<std::pair<const char*, Value>> file;  // empty: no settings file at all
  int cut = 0;                                      // bytes cut off the end of the file
  std::string tail;                // bytes added at the end instead of the end mark
  std::vector<std::string> lines;  // the activity log after start-up
  std::vector<std::string> notes;  // the text line of each error-log record
};

std::vector<std::pair<const char*, Value>> all_groups() {
  return {{"J_PTUA", Value::C("23")}, {"J_PTUB", Value::C(" 8")}, {"J_PTUC", Value::C(" 5")},
          {"J_PTUD", Value::C(" 0")}, {"J_PTUE", Value::C("ZW")}, {"J_PTUF", Value::C(" 0")},
          {"J_KOLOR", Value::C("T")}, {"J_MAG_K", Value::C("K")}};
}

TEST(SettingsAnnouncements, SettingsThatMatchNothingOrAreDamagedAreNamedAtStartUp) {
  auto without = [](std::vector<std::pair<const char*, Value>> vars, std::string name) {
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
    return vars;
  };
  auto replaced = [](std::vector<std::pair<const char*, Value>> vars, std::string name,
                     Value value) {
    for (auto& v : vars) {
      if (v.first == name) v.second = value;
    }
    return vars;
  };
  const std::string not_sent = cp852(" - towary tych grup nie są wysyłane");
  const std::string not_sent_note = cp852(" - towary tych grup VAT nie są wysyłane do kas");
  const SettingsCase cases[] = {
      {"every group set", all_groups(), 0, "", {}, {}},
      {"no settings file: written by this system, without the groups",
       {},
       0,
       "",
       {cp852(" parametr.mem: brak J_PTUA,B,C,D,E,F") + not_sent},
       {cp852("parametr.mem: J_PTUA brak, J_PTUB brak, J_PTUC brak, J_PTUD brak, J_PTUE brak, "
              "J_PTUF brak") +
        not_sent_note}},
      {"two groups missing",
       without(without(all_groups(), "J_PTUB"), "J_PTUE"),
       0,
       "",
       {cp852(" parametr.mem: brak J_PTUB,E") + not_sent},
       {cp852("parametr.mem: J_PTUB brak, J_PTUE brak") + not_sent_note}},
      {"a group and a warehouse setting of the wrong type",
       replaced(replaced(all_groups(), "J_PTUC", Value::N(5)), "J_MAG_K", Value::L(true)),
       0,
       "",
       {cp852(" parametr.mem uszkodzony - zły typ J_MAG_K,J_PTUC"),
        cp852(" parametr.mem: brak J_PTUC") + not_sent},
       {cp852("parametr.mem uszkodzony; zły typ: J_MAG_K typ L, J_PTUC typ N"),
        cp852("parametr.mem: J_PTUC typ N") + not_sent_note}},
      // J_MAG_K comes last: a cut inside it leaves the groups read.
      {"truncated",
       all_groups(),
       3,
       "",
       {cp852(" parametr.mem uszkodzony - wczytano 7 ustawień")},
       {cp852("parametr.mem uszkodzony: czytelny do bajtu 244, wczytano 7 ustawień, reszta ma "
              "wartości domyślne")}},
      {"garbage after the settings",
       all_groups(),
       1,
       std::string(40, '\x07'),
       {cp852(" parametr.mem uszkodzony - wczytano 8 ustawień")},
       {cp852("parametr.mem uszkodzony: czytelny do bajtu 278, wczytano 8 ustawień, reszta ma "
              "wartości domyślne")}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::ContextFixture f;  // a fresh directory and context for each case
    if (!c.file.empty()) {
      tables::VariableStore vars;
      for (const auto& [name, value] : c.file) vars.set(name, value);
      ASSERT_TRUE(tables::save_mem(f.fs, "parametr.mem", vars, "J_*"));
      std::string bytes;
      ASSERT_TRUE(f.fs.read_file("parametr.mem", &bytes));
      bytes.resize(bytes.size() - c.cut);
      ASSERT_TRUE(f.fs.write_file("parametr.mem", bytes + c.tail));
    }
    start_up(f.link);
    f.ctx.areas.close_all();
    std::vector<std::string> lines;
    for (int i = 1; i <= f.link.log.LINIA; ++i) lines.push_back(f.link.log.TEKST[i].substr(8));
    EXPECT_EQ(lines, c.lines);
    std::string expected_log;
    for (const std::string& note : c.notes) {
      expected_log += "\r\nUstawienia 10:00 15.05\r\n" + note + "\r\n";
    }
    std::string log;
    f.fs.read_file("5471ERRO.TXT", &log);
    EXPECT_EQ(log, expected_log);
    // What was read stays in use.
    if (!c.file.empty()) {
      EXPECT_EQ(setting_text(f.ctx.settings, "J_PTUA"), "23");
    }
  }
}

// --- the end of the program when the database is unavailable --------------------------------

TEST_F(Announcements, EndForAnUnavailableDatabaseLeavesARecordWithTheMessageShown) {
  test::make_mini_database(ctx, true, {"Stoisko 1"});
  struct Case {
    const char* held;
    const char* message;
  } cases[] = {{"firma", "Musisz zaczekac"}, {"24/05/dowod", "Plik 24\\05\\dowod niedostepny"}};
  std::string expected_log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    auto holder = test::Holder::exclusive_table(c.held);
    ASSERT_TRUE(holder->ready());
    const double start = clock.seconds();
    std::string console;
    try {
      run_cycle(link);
      ADD_FAILURE() << "the program goes on";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
      console = e.message;
    }
    ZAMKNIECIE_ZB(ctx);
    EXPECT_EQ(console, std::string(c.message) + "\n");
    // The record carries the time the program ended, after the waits.
    const int minutes = static_cast<int>(clock.seconds()) / 60;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d 15.05", minutes / 60, minutes % 60);
    EXPECT_GT(clock.seconds(), start);
    expected_log += cp852("\r\nKoniec pracy programu ") + stamp + "\r\n" + c.message +
                    cp852(" - baza hurtowni niedostępna") + "\r\n";
    EXPECT_EQ(error_log(), expected_log);
  }
  // A cycle that opens the database writes nothing.
  run_cycle(link);
  EXPECT_EQ(error_log(), expected_log);
}

// --- the hold on sending after an Esc --------------------------------------------------------

TEST_F(Announcements, HoldOnSendingAfterAnEscIsSaidOnceWhenItBeginsAndOnceWhenItEnds) {
  struct Step {
    int last_key;
    bool held;
    int lines;  // activity-log lines after the step
  } steps[] = {
      {' ', false, 0},  // nothing held: nothing said
      {platform::key::kEsc, true, 1},
      {platform::key::kEsc, true, 1},  // still held: said once only
      {'a', false, 2},
      {'a', false, 2},
  };
  for (const Step& s : steps) {
    keyboard.set_lastkey(s.last_key);
    EXPECT_EQ(note_upload_hold(link.upload.upload_held, ctx.keyboard, link.log), s.held);
    EXPECT_EQ(link.log.LINIA, s.lines);
  }
  EXPECT_EQ(activity(),
            (std::vector<std::string>{upload_held_message(), upload_resumed_message()}));
  EXPECT_EQ(activity()[0],
            cp852(" wysyłanie towarów wstrzymane (Esc) - wznowi je dowolny klawisz"));
}

}  // namespace
}  // namespace rd
