// The register list editor on the memory screen with scripted keys: the list, numbering on save,
// the blank row of an empty table, the edit form's refusals and Esc, the department legend, F9 on
// the sent-articles ledger, Enter/Esc and the row they close on, Alt+K, and a register table held
// by another station.
#include "registers/register_editor.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/polling_loop.h"
#include "app/startup.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "registers/department_legend.h"
#include "registers/register_rows.h"
#include "upload/ledger.h"
#include "wholesale/context_fixture.h"
#include "wholesale/database.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

namespace key = platform::key;
using tables::Value;

struct Register {
  std::string pkasa, popis;
  platform::Decimal port, speed;
  std::string pmag;
  bool operator==(const Register&) const = default;
};

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

constexpr const char* kSpecWithoutPmag =
    "rd5471,PKASA,C,2,0,POPIS,C,26,0,PPREDKOSC,N,5,0,PPORT,N,2,0";

class RegisterEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A script that ran out would leave the editor waiting for ever: fail instead.
    f.keys.on_wait = [this](double seconds) {
      if (!first_wait) first_wait = f.screen;
      waits_rows17.push_back(f.screen.text(17));
      if (seconds >= 3600 && f.keys.empty()) throw std::runtime_error("key script ran out");
    };
  }

  // A register table with one row per description (number, port 1..n, speed 9600, PMAG "1").
  void make_registers(const std::vector<std::string>& descriptions,
                      const char* definition = nullptr) {
    std::vector<std::vector<std::pair<std::string, Value>>> rows;
    int n = 0;
    for (const std::string& d : descriptions) {
      ++n;
      std::vector<std::pair<std::string, Value>> row = {{"PKASA", Value::C(register_number(n))},
                                                        {"POPIS", Value::C(d)},
                                                        {"PPORT", Value::N(n)},
                                                        {"PPREDKOSC", Value::N(9600)}};
      if (definition == nullptr) row.push_back({"PMAG", Value::C("1")});
      rows.push_back(row);
    }
    test::make_table(f.ctx, definition ? definition : kRegisterTableSpec, rows, {});
  }

  std::vector<Register> registers() {
    std::vector<Register> out;
    auto t = tables::open_table(f.env, "rd5471", "check", false);
    if (!t) return out;
    for (t->go_top(); !t->eof(); t->skip()) {
      out.push_back({t->get_string("PKASA"), t->get_string("POPIS"), t->get_number("PPORT"),
                     t->get_number("PPREDKOSC"),
                     t->has_field("PMAG") ? t->get_string("PMAG") : ""});
    }
    return out;
  }

  void keys(std::initializer_list<int> codes) {
    for (int c : codes) f.keys.push(c);
  }
  void text(const std::string& s) { f.keys.push_text(s); }
  // Keys that arrive `delay` seconds from now (after a one-second message window).
  void later(double delay, std::initializer_list<int> codes) {
    for (int c : codes) f.keys.push(c, f.now() + delay);
  }

  bool shown_in_message_window(const std::string& s) {
    return std::any_of(waits_rows17.begin(), waits_rows17.end(),
                       [&](const std::string& row) { return row.find(s) != std::string::npos; });
  }

  test::ContextFixture f;
  Context& ctx = f.ctx;
  std::optional<platform::Screen> first_wait;  // the screen at the first key wait
  std::vector<std::string> waits_rows17;       // message window row at every key wait
};

// --- the list ------------------------------------------------------------------------------

TEST_F(RegisterEditorTest, TenRowsShowAtOnceAndSavingNumbersThem01To10) {
  make_registers({"Stoisko 1", "", "", "", "", "", "", "", "", "Kasa 10"});
  {  // Numbers not from the record number, to see the save set them.
    auto t = tables::open_table(f.env, "rd5471", "x", true);
    for (t->go_top(); !t->eof(); t->skip()) t->replace("PKASA", Value::C("77"));
  }
  // Every row: F4, Enter through its four fields, Down. Down on the tenth goes back to the first.
  for (int i = 0; i < 10; ++i)
    keys({key::kF4, key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kDown});
  keys({key::kEnter});
  EXPECT_TRUE(PAR_KORTO(ctx));

  ASSERT_TRUE(first_wait);
  const platform::Screen& s = *first_wait;
  EXPECT_EQ(s.text(0), pad(" Wybor kas, parametry", 80));
  EXPECT_EQ(s.at(0, 79).attr, platform::parse_colour("W+/R"));
  std::string headings(48, ' ');
  headings.replace(0, 2, "Nr").replace(3, 21, "Opis stoiska kasowego").replace(30, 3, "COM");
  headings.replace(34, 8, "Predkosc").replace(43, 3, "Mag");
  EXPECT_EQ(s.text(2, 0, 47), headings);
  EXPECT_EQ(s.text(3, 0, 2), "\xC4\xC4\xC2");
  EXPECT_EQ(s.text(14, 28, 30), "\xC4\xC1\xC4");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(s.text(4 + i, 0, 1), "77") << i;
    EXPECT_EQ(s.text(4 + i, 30, 32), (i + 1 < 10 ? "  " : " ") + std::to_string(i + 1)) << i;
  }
  EXPECT_EQ(s.text(4, 3, 28), pad("Stoisko 1", 26));
  EXPECT_EQ(s.text(13, 3, 28), pad("Kasa 10", 26));
  EXPECT_EQ(s.text(4, 34, 46),
            "    9600\xB3"
            "1   ");
  // The current row highlighted, field by field; the others not.
  EXPECT_EQ(s.at(4, 3).attr, platform::parse_colour("W+/B"));
  EXPECT_EQ(s.at(4, 2).attr, platform::kDefaultAttr);
  EXPECT_EQ(s.at(5, 3).attr, platform::kDefaultAttr);
  EXPECT_EQ(s.text(16, 0, 43), "Pobieram z tych kas ktore maja wpisana nazwe");
  EXPECT_EQ(s.text(18, 0, 54), "Gdy puste Mag, wysylam z Mag=123456789ABCDEFGHIJKLMN...");
  EXPECT_EQ(s.text(20, 0, 44), "F9 - usuwa towary wyslane do zaznaczonej kasy");
  EXPECT_EQ(s.text(22, 0, 51), "ALT+W - w glownym menu, wysyla nie wyslane kartoteki");
  EXPECT_EQ(s.text(24), pad("F4 - Edycja", 67) + "Esc - Wyjscie");
  EXPECT_EQ(s.at(24, 0).attr, 0x0F);
  EXPECT_EQ(s.at(24, 67).attr, 0x0F);
  EXPECT_EQ(s.at(24, 5).attr, platform::kDefaultAttr);

  const std::vector<Register> rows = registers();
  ASSERT_EQ(rows.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(rows[i].pkasa, register_number(i + 1));
    EXPECT_EQ(rows[i].port, i + 1);  // the rest as it was
    EXPECT_EQ(rows[i].speed, 9600);
  }
  EXPECT_EQ(rows[0].pkasa, "01");
  EXPECT_EQ(rows[9].pkasa, "10");
  // Closed: the table is free again, the state as the editor promises.
  EXPECT_EQ(ctx.areas.area(kAreaRegisters), nullptr);
  EXPECT_FALSE(ctx.screen.cursor_visible());
  EXPECT_EQ(ctx.screen.colours.standard, platform::kDefaultAttr);
}

TEST_F(RegisterEditorTest, EmptyTableGetsOneBlankRowNumberedWhenSaved) {
  make_registers({});
  keys({key::kEnter});
  PAR_KORTO(ctx);
  ASSERT_EQ(registers().size(), 1u);
  EXPECT_EQ(registers()[0], (Register{"  ", std::string(26, ' '), 0, 0, "    "}));
  EXPECT_EQ(first_wait->text(4, 0, 1), "  ");  // no number before it is saved

  // Saved with a port and a speed: the number follows the record.
  keys({key::kF4});
  text("Kasa");
  keys({key::kEnter});
  text("3");
  keys({key::kEnter});
  text("9600");
  keys({key::kEnter, key::kEnter, key::kEsc});
  PAR_KORTO(ctx);
  ASSERT_EQ(registers().size(), 1u);
  EXPECT_EQ(registers()[0], (Register{"01", pad("Kasa", 26), 3, 9600, "    "}));
}

// --- the edit form -------------------------------------------------------------------------

TEST_F(RegisterEditorTest, EscInTheFormLeavesTheRowAsItWas) {
  make_registers({"Stoisko 1", "Kasa 2"});
  const std::vector<Register> before = registers();
  keys({key::kDown, key::kF4});
  text("Nowa");
  keys({key::kEnter});
  text("5");
  keys({key::kEnter});
  text("19200");
  keys({key::kEsc});  // abandons the form
  keys({key::kEnter});
  PAR_KORTO(ctx);
  EXPECT_EQ(registers(), before);
  // The variables hold the row as stored, not what was typed.
  EXPECT_EQ(ctx.NR_KASY, "02");
  EXPECT_EQ(ctx.OPIS, pad("Kasa 2", 26));
  EXPECT_EQ(ctx.PORT, 2);
  EXPECT_EQ(ctx.PREDKOSC, 9600);
}

TEST_F(RegisterEditorTest, PortOutsideOneToSeventeenAndSpeedZeroAreRefusedUntilCorrected) {
  make_registers({"Stoisko 1"});
  keys({key::kF4, key::kEnter});
  text("18");
  keys({key::kEnter});  // refused: the cursor stays in the port field
  keys({key::kBackspace, key::kBackspace});
  text("0");
  keys({key::kEnter});  // 0 refused as well
  keys({key::kBackspace});
  text("7");
  keys({key::kEnter});  // accepted
  text("0");
  keys({key::kEnter});  // speed 0 refused
  keys({key::kBackspace});
  text("4800");
  keys({key::kEnter});
  text("ab");
  keys({key::kEnter});  // warehouses upper-cased
  keys({key::kEnter});
  PAR_KORTO(ctx);
  EXPECT_EQ(registers()[0], (Register{"01", pad("Stoisko 1", 26), 7, 4800, "AB1 "}));

  // A refused port then Esc: nothing saved.
  keys({key::kF4, key::kEnter});
  text("18");
  keys({key::kEnter, key::kEsc, key::kEnter});
  PAR_KORTO(ctx);
  EXPECT_EQ(registers()[0].port, 7);
}

TEST_F(RegisterEditorTest, FormWithoutWarehouseFieldOnAnOlderTable) {
  make_registers({"Stoisko 1"}, kSpecWithoutPmag);
  keys({key::kF4});
  text("k");
  keys({key::kEnter, key::kEnter, key::kEnter});  // three fields: Enter on the speed ends it
  keys({key::kEnter});
  PAR_KORTO(ctx);
  EXPECT_EQ(registers()[0], (Register{"01", pad("KStoisko 1", 26), 1, 9600, ""}));
  // Loaded as the cycle loads it: a table without PMAG serves every warehouse.
  EXPECT_EQ(ctx.PS_MAG, kAllWarehouses);
}

TEST_F(RegisterEditorTest, ClearedDescriptionTakesTheRegisterOutOfTheNextCycle) {
  test::make_mini_database(ctx, true, {"Stoisko 1", "Kasa 2"});
  // The ports of the registers a cycle read (register n is on port n), from the driver's runs.
  auto read_ports = [&] {
    std::vector<std::string> ports;
    for (const std::string& line : f.processes.calls) {
      const size_t at = line.find(" af=T cp=");
      if (at != std::string::npos)
        ports.push_back(line.substr(at + 9, line.find(' ', at + 9) - at - 9));
    }
    f.processes.calls.clear();
    return ports;
  };
  run_cycle(f.link);
  EXPECT_EQ(read_ports(), (std::vector<std::string>{"1", "2"}));

  keys({key::kF4});
  for (int i = 0; i < 9; ++i) keys({key::kDel});
  keys({key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEsc});
  PAR_KORTO(ctx);
  EXPECT_EQ(registers()[0].popis, std::string(26, ' '));
  run_cycle(f.link);
  EXPECT_EQ(read_ports(), (std::vector<std::string>{"2"}));
}

// --- the department legend -----------------------------------------------------------------

TEST_F(RegisterEditorTest, DepartmentLegendListsOnlyTheFirstZeroFromGroupBOn) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{{"J_PTUA", "23"},
        {"J_PTUB", " 0"},
        {"J_PTUC", " 0"},
        {"J_PTUD", " 0"},
        {"J_PTUE", " 0"},
        {"J_PTUF", " 0"},
        {"J_PTUZ", " 0"}},
       {"23 - 01", " 0 - 02"}},
      {{{"J_PTUA", " 0"},
        {"J_PTUB", "08"},
        {"J_PTUC", " 0"},
        {"J_PTUD", "05"},
        {"J_PTUE", " 0"},
        {"J_PTUF", "00"},
        {"J_PTUZ", "ZW"}},
       {" 0 - 01", "08 - 02", " 0 - 03", "05 - 04", "00 - 06", "ZW - 07"}},
      // Missing settings: blank codes.
      {{{"J_PTUA", "23"}, {"J_PTUC", " 0"}, {"J_PTUZ", " 0"}},
       {"23 - 01", "   - 02", " 0 - 03", "   - 04", "   - 05", "   - 06"}},
  };
  for (const Case& c : cases) {
    Context& x = ctx;
    x.settings = {};
    for (const auto& [name, value] : c.settings) x.settings.set(name, Value::C(value));
    EXPECT_EQ(department_legend(x.settings), c.lines);
  }

  // On the editor's screen (the last case), rows closing up below the last entry.
  make_registers({"Stoisko 1"});
  keys({key::kEsc});
  PAR_KORTO(ctx);
  const platform::Screen& s = *first_wait;
  EXPECT_EQ(s.text(9, 60, 66), "DZIALY ");
  EXPECT_EQ(s.text(10, 60, 66), "-------");
  EXPECT_EQ(s.text(11, 60, 66), "23 - 01");
  EXPECT_EQ(s.text(13, 60, 66), " 0 - 03");
  EXPECT_EQ(s.text(16, 60, 66), "   - 06");
  EXPECT_EQ(s.text(17, 60, 79), std::string(20, ' '));
}

// --- F9 --------------------------------------------------------------------------------------

TEST_F(RegisterEditorTest, F9RemovesExactlyThatRegistersLedgerRows) {
  make_registers({"Stoisko 1", "Kasa 2", "Kasa 3"});
  ASSERT_TRUE(TWORZ(ctx, kLedgerSpec, true, 20));
  {
    auto t = tables::open_table(f.env, "AS5471", "l", true);
    for (const auto& [pkasa, kod] : std::vector<std::pair<std::string, std::string>>{
             {"01", "111"}, {"02", "222"}, {"01", "333"}, {"02", "444"}, {"01", "555"}}) {
      t->append_blank();
      t->replace("PKASA", Value::C(pkasa));
      t->replace("KOD13", Value::C(kod));
      t->replace("TEKST", Value::C("line " + kod));
    }
  }
  const auto ledger = [&] {
    std::vector<std::string> rows;
    auto t = tables::open_table(f.env, "AS5471", "r", false);
    for (t->go_top(); !t->eof(); t->skip()) {
      rows.push_back(t->get_string("PKASA") + rtrim(t->get_string("KOD13")));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };

  // Register 02: its rows go, the others stay.
  keys({key::kDown, key::kF9});
  later(5, {key::kEsc});
  PAR_KORTO(ctx);
  EXPECT_TRUE(shown_in_message_window("Usuwam towary wyslane do kasy 02"));
  EXPECT_EQ(ledger(), (std::vector<std::string>{"01111", "01333", "01555"}));
  EXPECT_FALSE(f.fs.exists("brenk60.dbf"));

  // Register 03 has none: the ledger is rewritten with the same rows.
  keys({key::kDown, key::kDown, key::kF9});
  later(5, {key::kEsc});
  PAR_KORTO(ctx);
  EXPECT_TRUE(shown_in_message_window("Usuwam towary wyslane do kasy 03"));
  EXPECT_EQ(ledger(), (std::vector<std::string>{"01111", "01333", "01555"}));
  EXPECT_EQ(registers().size(), 3u);  // the register table itself untouched
}

// The ledger cannot be replaced (another user's file): the register's rows stay, and F9 says so
// and why within the message window.
TEST_F(RegisterEditorTest, F9SaysWhenTheRowsStay) {
  make_registers({"Stoisko 1"});
  test::make_table(ctx, kLedgerSpec, {{{"PKASA", Value::C("01")}, {"KOD13", Value::C("111")}}}, {});
  f.faults.fail_file("as5471.dbf", test::FaultFileSystem::Point::kRemove, EACCES);
  keys({key::kF9});
  later(5, {key::kEsc});
  PAR_KORTO(ctx);
  EXPECT_TRUE(shown_in_message_window(cp852("Nie usunięto - brak uprawnień")));
  auto t = tables::open_table(f.env, "AS5471", "r", false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->record_count(), 1u);
}

// --- closing -------------------------------------------------------------------------------

TEST_F(RegisterEditorTest, EnterClosesOnTheCurrentRowAndEscOnTheRowOfTheStart) {
  make_registers({"Stoisko 1", "Kasa 2", "Kasa 3"});
  struct Case {
    std::vector<int> keys;
    std::string nr_kasy;
  };
  const std::vector<Case> cases = {
      {{key::kDown, key::kDown, key::kEnter}, "03"},
      {{key::kDown, key::kDown, key::kEsc}, "01"},
      {{key::kUp, key::kEnter}, "03"},  // wraps to the last row
      {{key::kEnter}, "01"},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) f.keys.push(k);
    PAR_KORTO(ctx);
    EXPECT_EQ(ctx.NR_KASY, c.nr_kasy);
    EXPECT_EQ(ctx.OPIS, pad(c.nr_kasy == "01" ? "Stoisko 1" : "Kasa 3", 26));
  }
}

// Alt+K is ignored in the list; in the edit form it runs what it is bound to (the calculator),
// which reads the numeric field being edited and hands a value back into it.
TEST_F(RegisterEditorTest, AltKIsIgnoredInTheListAndWorksInTheForm) {
  make_registers({"Stoisko 1"});
  std::vector<bool> saw_numeric_field;
  f.keyboard.bind(key::kAltK, [&] {
    const platform::NumericField* field = f.keyboard.numeric_field();
    saw_numeric_field.push_back(field != nullptr);
    if (field) field->set(field->get() + 5);  // port 1 becomes 6
  });
  // The list, the description field, the port field.
  keys({key::kAltK, key::kF4, key::kAltK, key::kEnter, key::kAltK, key::kEnter, key::kEnter,
        key::kEnter, key::kEnter});
  PAR_KORTO(ctx);
  EXPECT_EQ(saw_numeric_field, (std::vector<bool>{false, true}));
  ASSERT_FALSE(registers().empty());
  EXPECT_EQ(registers()[0].port, 6);
  EXPECT_EQ(f.keyboard.numeric_field(), nullptr);  // taken back when the form ended
}

TEST_F(RegisterEditorTest, TableHeldByAnotherStationGivesTheMessageAndEditsNothing) {
  make_registers({"Stoisko 1", "Kasa 2"});
  const std::vector<Register> before = registers();
  f.screen.put(3, 0, "main screen", platform::kDefaultAttr);
  auto other = test::Holder::exclusive_table("rd5471");
  ASSERT_TRUE(other->ready());
  const double start = f.now();
  PAR_KORTO(ctx);
  EXPECT_LT(f.now() - start, 10);  // the operator is not kept waiting
  EXPECT_TRUE(shown_in_message_window(kRegistersBusyText));
  EXPECT_EQ(ctx.NR_KASY, "01");                       // start values untouched
  EXPECT_EQ(f.screen.text(3, 0, 10), "main screen");  // no list was drawn
  EXPECT_EQ(ctx.areas.area(kAreaRegisters), nullptr);
  other->release();
  EXPECT_EQ(registers(), before);

  // Keys typed meanwhile edit nothing: the waits take some, the rest are never read here.
  other = test::Holder::exclusive_table("rd5471");
  ASSERT_TRUE(other->ready());
  keys({key::kF4});
  text("Zmiana");
  PAR_KORTO(ctx);
  other->release();
  EXPECT_EQ(registers(), before);
}

}  // namespace
}  // namespace rd
