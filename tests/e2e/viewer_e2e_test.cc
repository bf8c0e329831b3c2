// The error log through the real program: Alt+E opens it in the viewer, PgDn pages, F5 prints it
// on the printer named in "vat.ini" (a PDF file here), Esc returns; without an error log Alt+E
// says "Brak bledow".
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/e2e_world.h"
#include "support/command_output.h"

namespace rd {
namespace {

class ViewerEndToEnd : public test::E2eWorld {};

TEST_F(ViewerEndToEnd, AltEPagesAndPrintsTheErrorLogIntoAPdf) {
  {
    std::ofstream log(work_ / "5471erro.txt", std::ios::binary);
    for (int i = 1; i <= 40; ++i) log << "BLAD " << (i < 10 ? "0" : "") << i << "\r\n";
  }
  // The printer file is a path a person wrote: absolute, with capitals, used as written. The
  // settings come from a Linux editor (LF line ends).
  std::filesystem::create_directory(work_ / "Wydruki");
  const std::string pdf = (work_ / "Wydruki" / "Raport.pdf").string();
  std::ofstream(work_ / "vat.ini", std::ios::binary)
      << "[System]\nPrinterName=" << pdf << "\nPrinterType=WIN32\n";
  std::ofstream(work_ / "firma.dbf") << "";  // the database root (not read before a cycle)

  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"M-e"}));
  ASSERT_TRUE(tmux_.wait_for("BLAD 01", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"NPage"}));
  ASSERT_TRUE(tmux_.wait_for("BLAD 40", 5)) << tmux_.capture();
  EXPECT_EQ(tmux_.capture().find("BLAD 01"), std::string::npos);

  ASSERT_TRUE(tmux_.send_keys({"F5"}));
  ASSERT_TRUE(tmux_.wait_for("PRZYGOTUJ", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"F5"}));
  ASSERT_TRUE(tmux_.wait_for("margines", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Enter"}));
  ASSERT_TRUE(test::TmuxSession::wait_until([&] { return std::filesystem::exists(pdf); }, 10))
      << tmux_.capture();
  // Printing is over when the viewer has redrawn the log from its first line: the redraw drops
  // keys typed while it runs, so Esc may only be sent once the first line is back on the screen.
  const bool redrawn = test::TmuxSession::wait_until(
      [&] {
        const std::string screen = tmux_.capture();
        return screen.find("margines") == std::string::npos &&
               screen.find("Keys:") != std::string::npos &&
               screen.find("BLAD 01") != std::string::npos;
      },
      15);
  ASSERT_TRUE(redrawn) << tmux_.capture();

  // The viewer's own status line also says "Esc-Wyjscie": wait for the main screen's legend.
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_for("ALT+P-Parametry", 10)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(10)) << tmux_.capture();
  EXPECT_EQ(tmux_.exit_code(), 0);

  const std::string text =
      test::command_output("pdftotext -layout " + test::TmuxSession::quote(pdf) + " - 2>/dev/null");
  EXPECT_NE(text.find("BLAD 01"), std::string::npos) << text;
  EXPECT_NE(text.find("BLAD 40"), std::string::npos) << text;
}

TEST_F(ViewerEndToEnd, AltEWithoutAnErrorLogSaysSo) {
  std::ofstream(work_ / "firma.dbf") << "";  // the database root (not read before a cycle)
  ASSERT_TRUE(tmux_.start(work_, {program_}));
  ASSERT_TRUE(tmux_.wait_for("Esc-Wyj", 10)) << tmux_.capture();
  std::filesystem::remove(work_ / "5471erro.txt");  // start-up made it; the operator erased it
  ASSERT_TRUE(tmux_.send_keys({"M-e"}));
  ASSERT_TRUE(tmux_.wait_for("Brak bledow", 5)) << tmux_.capture();
  // A key pressed while the message shows would only end the message; wait until it is gone.
  EXPECT_TRUE(tmux_.wait_gone("Brak bledow", 5)) << tmux_.capture();
  ASSERT_TRUE(tmux_.send_keys({"Escape"}));
  ASSERT_TRUE(tmux_.wait_exit(10)) << tmux_.capture();
}

}  // namespace
}  // namespace rd
