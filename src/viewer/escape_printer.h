// The escape-sequence printer driver: a text file drawn on the page printer page by page
// (W32TYPEFILE_X), understanding a small set of printer escape sequences, form feeds and
// backspace-composed Polish letters; and the plain routine that streams the file's lines to the
// printer device (PRNTYPEFILE_X). Both print a line range with a left margin in characters.
//
// Escape sequences understood (others are printed as text, the ESC as a blank):
//   ESC &l#O  landscape (1) or portrait      ESC (s#H  characters per inch
//   ESC &d@   underline off                  ESC (s#V  point size
//   ESC &d#D  underline on (1) or off        ESC (s#S  italic (1) or upright
//   ESC &k..  ignored                        ESC (s#B  weight # x 200 (3 = bold, 0 = normal)
//   ESC (#U   ignored (symbol set)           ESC (s#P, ESC (s#T, ESC (s#Q  ignored
// The number is made of digits only: "ESC (s16.67H" ends its number at the point and is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/printer_choice.h"

namespace rd {

class Context;

inline constexpr std::string_view kDocumentName = "Wydruk pliku tekstowego";
inline constexpr int64_t kLastLineOfFile = 999999;

// A decoded escape code (P_ACODE): group of 1 or 2 characters, number, command letter.
struct EscCode {
  std::string group;
  int64_t number = 0;
  char letter = 0;
};

// Reads the escape code whose ESC is at `esc` in `buf`. Returns the position of the command
// letter, or -1 when the code runs past the end of `buf`.
int64_t ESCREAD(std::string_view buf, size_t esc, EscCode* code);

// The CP852 text for letter, backspace, accent: the Polish letter, or letter + accent for a letter
// that has none (the backspace dropped). REQUIRES: three.size() == 3.
std::string POLSKIE(std::string_view three);

// Splits `text` at `separator`; the last piece is kept even when empty.
std::vector<std::string> ADVD(std::string_view text, std::string_view separator = ";");

// Draws `file` on the page printer `printer`. `first`/`last`: line numbers (0 or 1 = from the
// start, 999,999 = to the end); a range (first > 0) is printed at 20 characters per inch.
// Lines first to last are printed.
void W32TYPEFILE_X(Context& ctx, std::string_view file, std::string_view printer, int margin,
                   int64_t first, int64_t last);

// Streams lines first to last - 1 of `file` (those ended by CR), each after `margin` blanks, to
// the printer device (printer.printer_device; empty means LPT1), after one CR LF.
// A final text without a line end is not sent.
void PRNTYPEFILE_X(Context& ctx, const PrinterChoice& printer, std::string_view file, int margin,
                   int64_t first, int64_t last);

}  // namespace rd
