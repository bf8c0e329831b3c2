// Start-up: the files a first start creates (names and bytes), a second start that changes
// nothing, existing files left alone, settings loaded additively, receive-only mode, and the
// main screen.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/main_screen.h"
#include "core/settings.h"
#include "platform/cp852.h"
#include "tables/mem_file.h"
#include "upload/article_line.h"
#include "wholesale/context_fixture.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

std::string bytes_of(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every regular file below the working directory with its bytes.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> files;
  for (auto& e : fsys::recursive_directory_iterator(".")) {
    if (e.is_regular_file()) files[e.path().string()] = bytes_of(e.path());
  }
  return files;
}

class StartupTest : public ::testing::Test, public test::ContextFixture {
 protected:
  void start_again() {
    test::FakeClock clock2;
    test::ScriptedKeys keys2{clock2};
    platform::Keyboard keyboard2{keys2, clock2};
    platform::Screen screen2;
    tables::TableEnv env2{fs, clock2, {}};
    Context ctx2{Services{fs, clock2, keyboard2, screen2, processes}, env2};
    Link link2{ctx2};
    start_up(link2);
    ctx2.areas.close_all();
  }
};

TEST_F(StartupTest, FirstStartCreatesExactlyTheseFiles) {
  start_up(link);
  ctx.areas.close_all();
  auto files = snapshot();
  std::vector<std::string> names;
  for (auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"./5471erro.txt", "./data_in.txt", "./data_out.txt",
                                             "./error.txt", "./parametr.mem", "./rd5471.dbf"}));
  EXPECT_TRUE(fsys::is_directory("robrd"));
  // The settings file written here has no VAT groups: the error log says so.
  EXPECT_TRUE(files["./5471erro.txt"].starts_with(
      "\r\nUstawienia 10:00 15.05\r\nparametr.mem: J_PTUA brak"))
      << files["./5471erro.txt"];
  EXPECT_EQ(files["./data_out.txt"], "");
  EXPECT_EQ(files["./error.txt"], "");
  EXPECT_EQ(files["./data_in.txt"], "S;U;2; ; ;\r\n");

  tables::VariableStore saved;
  ASSERT_TRUE(tables::restore_mem(fs, "parametr.mem", saved));
  EXPECT_EQ(saved.all().size(), 74u);
  EXPECT_EQ(default_settings_count(), 74);
  for (const auto& [name, value] : saved.all()) {
    EXPECT_EQ(name.substr(0, 2), "J_");
    const tables::Value* expected = ctx.settings.find(name);
    ASSERT_NE(expected, nullptr) << name;
    EXPECT_EQ(value.type, expected->type) << name;
    EXPECT_EQ(value.str, expected->str) << name;
    EXPECT_EQ(value.num, expected->num) << name;
    EXPECT_EQ(value.logical, expected->logical) << name;
  }
  EXPECT_EQ(saved.find("J_NAZWA")->str, " OBS\x9CUGA HURTOWNI ");
  EXPECT_EQ(saved.find("J_ZAOKRAGL")->type, tables::Value::Type::Logical);
  EXPECT_EQ(saved.find("J_PAPIER")->num, 10);
  EXPECT_EQ(saved.find("J_RAPORTY")->str, std::string(60, ' '));
  EXPECT_FALSE(saved.has("J_PTUA"));

  ctx.areas.select(99);
  ASSERT_TRUE(NET_USE(ctx, "rd5471", "rd5471", false, 1));
  tables::Table* t = ctx.areas.current();
  ASSERT_EQ(t->record_count(), 10u);
  ASSERT_EQ(t->fields().size(), 13u);
  EXPECT_EQ(t->fields()[1].name, "POPIS");
  EXPECT_EQ(t->fields()[1].length, 26);
  int n = 0;
  for (t->go_top(); !t->eof(); t->skip()) {
    ++n;
    SCOPED_TRACE(n);
    EXPECT_EQ(t->get_string("PKASA"), n < 10 ? "0" + std::to_string(n) : "10");
    EXPECT_EQ(t->get_string("POPIS"),
              n == 1 ? "Stoisko 1" + std::string(17, ' ') : std::string(26, ' '));
    EXPECT_EQ(t->get_number("PPORT"), 1);
    EXPECT_EQ(t->get_number("PPREDKOSC"), 9600);
    EXPECT_EQ(t->get_string("PMAG"), "    ");
    EXPECT_EQ(t->get_number("PIL_PROB"), 0);
  }
  // Row 01 is the current register.
  EXPECT_EQ(ctx.NR_KASY, "01");
  EXPECT_EQ(ctx.OPIS.substr(0, 9), "Stoisko 1");
  EXPECT_EQ(ctx.PS_MAG, "    ");
  EXPECT_TRUE(errors.empty());
}

TEST_F(StartupTest, SecondStartChangesNoByte) {
  start_up(link);
  ctx.areas.close_all();
  const auto before = snapshot();
  start_again();
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StartupTest, ExistingFilesAreLeftAsTheyWere) {
  const std::map<std::string, std::string> existing = {{"5471erro.txt", "old errors\r\n"},
                                                       {"data_out.txt", "AB1;Kawa;100;1000;\r\n"},
                                                       {"error.txt", "E;3;\r\n"},
                                                       {"data_in.txt", "I#00;1;...\r\n"}};
  for (auto& [name, bytes] : existing) std::ofstream(name, std::ios::binary) << bytes;
  test::write_settings_with_vat_groups(fs);  // nothing to say about the settings
  // A register table of three rows stays as it is.
  ASSERT_TRUE(TWORZ(ctx, kRegisterTableSpec, true, 20));
  ctx.areas.select(99);
  ASSERT_TRUE(NET_USE(ctx, "rd5471", "rd5471", true, 1));
  for (int i = 0; i < 3; ++i) ctx.areas.current()->append_blank();
  ctx.areas.close_all();
  const std::string table = bytes_of("rd5471.dbf");

  start_up(link);
  for (auto& [name, bytes] : existing) EXPECT_EQ(bytes_of(name), bytes) << name;
  EXPECT_EQ(bytes_of("rd5471.dbf"), table);
  EXPECT_EQ(ctx.areas.area(99), nullptr);  // an existing table is not opened
  EXPECT_EQ(ctx.NR_KASY, "01");
  EXPECT_EQ(ctx.OPIS, std::string(28, ' '));
}

TEST_F(StartupTest, SettingsFileIsLoadedAdditively) {
  tables::VariableStore file;
  file.set("J_PTUA", tables::Value::C("23"));
  file.set("J_MAG_K", tables::Value::C("X"));
  file.set("J_PTUB", tables::Value::C(""));
  ASSERT_TRUE(tables::save_mem(fs, "parametr.mem", file, "J_*"));
  const std::string bytes = bytes_of("parametr.mem");
  start_up(link);
  EXPECT_EQ(setting_text(ctx.settings, "J_PTUA"), "23");
  EXPECT_EQ(setting_text(ctx.settings, "J_MAG_K"), "X");
  EXPECT_EQ(setting_text(ctx.settings, "J_KOLOR"), "T");  // not in the file: the default
  EXPECT_EQ(setting_text(ctx.settings, "J_PTUC"), std::nullopt);
  EXPECT_EQ(bytes_of("parametr.mem"), bytes);  // never rewritten
}

// A damaged settings file is reported through the corruption path (the alert's Default goes on
// with what was read), besides the notes in the logs.
TEST_F(StartupTest, DamagedSettingsFileIsReportedAsCorruption) {
  tables::VariableStore file;
  file.set("J_PTUA", tables::Value::C("23"));
  ASSERT_TRUE(tables::save_mem(fs, "parametr.mem", file, "J_*"));
  ASSERT_TRUE(fs.write_file("parametr.mem", bytes_of("parametr.mem") + "garbage"));
  start_up(link);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message().rfind("Error TABLES/1012  Corruption detected: parametr.mem (", 0),
            0u)
      << errors[0].message();
  EXPECT_EQ(env.last_corruption().file, "parametr.mem");
  EXPECT_EQ(env.last_corruption().offset, 32u + 3u);
  EXPECT_EQ(setting_text(ctx.settings, "J_PTUA"), "23");  // what was read stays in use
}

TEST_F(StartupTest, MissingVatGroupSettingMatchesNothing) {
  create_default_settings(ctx.settings);
  ctx.settings.set("J_PTUA", tables::Value::C("23"));
  ctx.settings.set("J_PTUB", tables::Value::C(""));
  // The groups as the article build reads them from the loaded settings: C to F are missing and
  // match nothing, the empty B matches every code that A does not take.
  const VatGroups groups = vat_groups_from_settings(ctx.settings);
  struct Case {
    const char* code;
    char group;
  } cases[] = {{"23", 'A'}, {" 8", 'B'}, {"  ", 'B'}, {"", 'B'}, {"ZW", 'B'}};
  for (const Case& c : cases) {
    const std::optional<VatGroup> found = vat_group(groups, c.code);
    ASSERT_TRUE(found.has_value()) << c.code;
    EXPECT_EQ(found->letter, c.group) << c.code;
  }
  ctx.settings.set("J_PTUB", tables::Value::N(0));  // not a text: missing
  EXPECT_EQ(vat_group(vat_groups_from_settings(ctx.settings), " 8"), std::nullopt);
  EXPECT_EQ(vat_group_setting(ctx.settings, 'C'), std::nullopt);
  EXPECT_EQ(vat_group_setting(ctx.settings, 'A'), "23");
}

TEST_F(StartupTest, MainScreenRows) {
  test::write_settings_with_vat_groups(fs);  // the activity log stays empty
  start_up(link);
  const std::string title = cp852("KASA RD-5471 - obsługa sprzedaży w trybie online");
  EXPECT_EQ(screen.text(3).substr(0, title.size() + 6), title + "      ");
  EXPECT_EQ(screen.text(3).substr(77), "2.1");
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(screen.at(3, col).attr, platform::parse_colour("W+/B"));
    EXPECT_EQ(screen.at(4, col).ch, 0xC4);
    EXPECT_EQ(screen.at(23, col).ch, 0xC4);
  }
  EXPECT_EQ(screen.text(24), cp852("Esc-Wyjście  ALT+P-Parametry  ALT+E-Bledy  F8-Usun "
                                   "5471ERRO.TXT  F9-Usun AS5471 "));
  EXPECT_EQ(screen.text(0).size(), 80u);
  EXPECT_NE(screen.text(0), std::string(80, ' '));
  EXPECT_NE(screen.text(1), std::string(80, ' '));
  for (int row : {2, 5, 6, 20, 21, 22}) EXPECT_EQ(screen.text(row), std::string(80, ' '));
  EXPECT_FALSE(link.POMIN_WYS);
}

TEST_F(StartupTest, ReceiveOnlyMarkerShowsTheBanner) {
  std::ofstream("pomin.rd5") << "anything";
  start_up(link);
  EXPECT_TRUE(link.POMIN_WYS);
  EXPECT_EQ(screen.text(4, 0, 51), std::string(28, ' ') + cp852("T Y L K O   O D B I Ó R "));
  EXPECT_EQ(screen.at(4, 0).attr, platform::Attr{0x3C} /* bright red on cyan */);
  EXPECT_EQ(screen.at(4, 51).attr, platform::Attr{0x3C} /* bright red on cyan */);
  EXPECT_NE(screen.at(4, 52).attr, platform::Attr{0x3C} /* bright red on cyan */);
}

}  // namespace
}  // namespace rd
