// Article names as the register takes them: national letters folded to plain capitals and every
// other character outside the kept set dropped (unless the marker file "DAJ.PL" asks to keep
// names as stored), and the two characters that would break an article line removed.
//
// Kept characters: the digits, the capitals A-Z, . , - + * ( ) ; : / < > $ % ! and the blank.
// Lower-case letters are dropped, not raised. Blanks stay, so a fixed-width name keeps its tail.
//
// National letters (bytes of code page 852 and of the Mazovia code page, one table for both):
//   A4 A5             -> A        90 91 A8 A9       -> E       E3 E4    -> N
//   86 8D 8F 95       -> C        88 92 9C 9D       -> L       A2 A3 E0 -> O
//   97 98 9E          -> S        A0 A1 A6 A7 AB BD BE -> Z
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

// The folding and filtering alone, without looking for "DAJ.PL".
std::string strip_national_letters(std::string_view text);

// True while the marker file "DAJ.PL" exists in the working directory (names kept as stored).
bool keep_national_letters(platform::FileSystem& fs);

// The stripped name: the text unchanged while "DAJ.PL" exists, else strip_national_letters.
// The marker is looked for at every call; a caller stripping many names asks
// keep_national_letters once and calls strip_national_letters itself.
std::string USUN_PL_TARNIK(platform::FileSystem& fs, std::string_view text);

// The text without any ";" or "^" (the field separator of the article line and the register's
// control character); every other character stays in order.
std::string USUN_ZNAKI(std::string_view text);

}  // namespace rd
