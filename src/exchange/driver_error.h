// Reading the driver error file "ERROR.TXT" (ERROR_KORTO) and the refused line it may name.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

// The error text made of the file's bytes (ERROR_KORTO's work, without the file):
//   - a final byte 26 is left out; an empty text gives an empty text;
//   - a first CR LF after the first character becomes one blank (later ones stay):
//     "A;5;x" CR LF -> "A;5;x ";  "A" CR LF "B" CR LF -> "A B" CR LF;
//   - otherwise (no CR LF, or the text begins with CR LF) the last two characters are dropped:
//     "A;5;xyz" -> "A;5;x";  CR LF -> "".
//   - except that a file holding some text other than blanks and line ends never gives an empty
//     text: "E" or "E1" without a line end come back whole, so such a failure is not taken for
//     success.
std::string driver_error_text(std::string_view file_bytes);

// The driver error text of "ERROR.TXT"; empty when the file is missing or empty (no error).
// Callers trim blanks from both ends; a non-empty result is a failure of the driver's run.
std::string ERROR_KORTO(platform::FileSystem& fs);

}  // namespace rd
