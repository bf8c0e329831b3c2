// Drawing the main screen.
#include "app/main_screen.h"

#include "exchange/activity_log.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"

namespace rd {

namespace {

// Resizing both fills with blanks and cuts, so a longer text loses its end; CP852 takes one byte
// per character, which makes bytes equal columns.
std::string padded(std::string text) {
  text.resize(platform::kCols, ' ');
  return text;
}

const std::string kLine(platform::kCols, '\xC4');

}  // namespace

std::string main_screen_row(int row) {
  switch (row) {
    case 0:
      return padded(
          cp852(" Sprzedaż i serwis kas fiskalnych: serwisant kas, z którym pracuje firma"));
    case 1:
      return padded(cp852(" Pomoc w obsłudze programu: administrator systemu sprzedaży w firmie"));
    // Not padded: 48 characters of title, 6 blanks and 26 of credit make exactly 80, so a change
    // to either text must be balanced in the blanks.
    case 3:
      return cp852("KASA RD-5471 - obsługa sprzedaży w trybie online") + std::string(6, ' ') +
             cp852("Oprogramowanie kasy v. 2.1");
    // The trailing blank brings the legend to 80 characters.
    case 24:
      return cp852(
          "Esc-Wyjście  ALT+P-Parametry  ALT+E-Bledy  F8-Usun 5471ERRO.TXT  F9-Usun AS5471 ");
    default:
      return std::string();
  }
}

void draw_main_screen(platform::Screen& s, bool receive_only) {
  s.put(0, 0, main_screen_row(0), platform::kDefaultAttr);
  s.put(1, 0, main_screen_row(1), platform::kDefaultAttr);
  s.put(3, 0, main_screen_row(3), platform::parse_colour("W+/B"));
  // The banner is 28 blanks plus 24 characters, so it colours 52 columns, while the line fills the
  // row.
  if (receive_only) {
    // Bright red on cyan (R+/C): cyan written as its two parts, blue and green.
    s.put(4, 0, std::string(28, ' ') + cp852("T Y L K O   O D B I Ó R "),
          platform::parse_colour("R+/BG"));
  } else {
    s.put(4, 0, kLine, platform::kDefaultAttr);
  }
  s.put(23, 0, kLine, platform::kDefaultAttr);
  s.put(24, 0, main_screen_row(24), platform::kDefaultAttr);
  s.flush();
}

}  // namespace rd
