// The register list editor in the real program in a real terminal (tmux, 80 x 25): Alt+P on the
// main screen opens it, F4 with a new description and port saves the row (read back from
// "rd5471.dbf" with python3-dbfread), Esc brings the main screen back as it was. Skipped without
// tmux, the built program and tools, or python3-dbfread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/tmux_driver.h"
#include "support/command_output.h"
#include "support/fakes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

TEST(RegisterEditorProgram, AltPEditsARowAndEscRestoresTheMainScreen) {
  if (!test::TmuxSession::available()) GTEST_SKIP() << "tmux not installed";
  const std::string program = test::built_program("rd5471");
  const std::string sampledb = test::built_program("rd5471-sampledb");
  const std::string simulator = test::built_program("kortodrv-sim");
  for (const std::string& p : {program, sampledb, simulator}) {
    if (!fsys::exists(p)) GTEST_SKIP() << p << " not built";
  }
  if (std::system((std::string(kPython) + " -c 'import dbfread' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "python3-dbfread missing";
  }
  test::TempDir dir;
  const fsys::path work = dir.path() / "work";
  fsys::create_directory(work);
  ASSERT_EQ(std::system((test::TmuxSession::quote(sampledb) + " " +
                         test::TmuxSession::quote(work.string()) + " --articles 20 >/dev/null")
                            .c_str()),
            0);
  fsys::copy_file(simulator, work / "kortodrv.exe");

  test::TmuxSession tmux;
  ASSERT_TRUE(tmux.start(work, {program}));
  ASSERT_TRUE(tmux.wait_for("Esc-Wyj", 10)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_still(5)) << tmux.capture();
  const std::string main_screen = tmux.capture();

  ASSERT_TRUE(tmux.send_keys({"M-p"}));
  ASSERT_TRUE(tmux.wait_for("Wybor kas, parametry", 10)) << tmux.capture();
  ASSERT_TRUE(tmux.wait_for("DZIALY", 5)) << tmux.capture();
  std::string editor = tmux.capture();
  EXPECT_EQ(test::TmuxSession::row(editor, 2).rfind("Nr Opis stoiska kasowego", 0), 0u) << editor;
  EXPECT_EQ(test::TmuxSession::row(editor, 4).rfind("01│Stoisko 1", 0), 0u) << editor;
  EXPECT_EQ(test::TmuxSession::row(editor, 13).rfind("10│", 0), 0u) << editor;

  // Row 02: a description, port 5, the speed and warehouses as they are.
  const std::string on_row_01 = tmux.capture_with_colours();
  ASSERT_TRUE(tmux.send_keys({"Down"}));
  ASSERT_TRUE(test::TmuxSession::wait_until(
      [&] { return tmux.capture_with_colours() != on_row_01; }, 5));  // the highlight moved
  ASSERT_TRUE(tmux.wait_still(5)) << tmux.capture();
  ASSERT_TRUE(tmux.send_keys({"F4"}));
  ASSERT_TRUE(tmux.wait_for("Edycja", 5));
  ASSERT_TRUE(tmux.wait_still(5)) << tmux.capture();
  ASSERT_TRUE(tmux.send_keys({"lada 2"}));
  ASSERT_TRUE(tmux.send_keys({"Enter"}));
  ASSERT_TRUE(tmux.send_keys({"5"}));
  ASSERT_TRUE(tmux.send_keys({"Enter", "Enter", "Enter"}));
  ASSERT_TRUE(tmux.wait_for("02│Lada 2", 5)) << tmux.capture();
  editor = tmux.capture();
  EXPECT_EQ(
      test::TmuxSession::row(editor, 5).rfind("02│Lada 2                    │  5│    9600", 0), 0u)
      << editor;

  ASSERT_TRUE(tmux.wait_still(5)) << tmux.capture();
  ASSERT_TRUE(tmux.send_keys({"Escape"}));
  ASSERT_TRUE(tmux.wait_for("Esc-Wyj", 10)) << tmux.capture();
  tmux.wait_until([&] { return tmux.capture() == main_screen; }, 5);
  EXPECT_EQ(tmux.capture(), main_screen);

  // The saved row, read by an independent reader of the table format.
  const std::string rows = test::command_output(
      std::string(kPython) + " -c \"import dbfread; t = dbfread.DBF('" +
      (work / "rd5471.dbf").string() +
      "', encoding='cp852'); [print('%s|%s|%d|%d' % (r['PKASA'], r['POPIS'].rstrip(), "
      "r['PPORT'], r['PPREDKOSC'])) for r in t]\"");
  EXPECT_NE(rows.find("01|Stoisko 1|1|9600\n02|Lada 2|5|9600\n03||1|9600\n"), std::string::npos)
      << rows;

  ASSERT_TRUE(tmux.send_keys({"Escape"}));
  ASSERT_TRUE(tmux.wait_exit(60)) << tmux.capture();
  EXPECT_EQ(tmux.exit_code(), 0);
}

}  // namespace
}  // namespace rd
