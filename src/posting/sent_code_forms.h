// The stock codes a code sold at the register can stand for. The article line sends the register
// a KOD13 without its leading zeros, and, under short in-store codes, a seven-digit "28" code as
// its last five digits; the register then sells under the code it was sent:
//
//   KOD13 OF THE ARTICLE   SENT AS      FORM OF THE SOLD CODE
//   "590123456"            "590123456"  as written
//   "0000590123456"        "590123456"  zeros restored: left-padded with "0" to 13 digits
//   "2812345"              "12345"      "28" + the five (short in-store codes only)
//   "0000002812345"        "12345"      "28" + the five, zeros restored to 13 digits
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rd {

// Every form above of the sold code `code` (trailing blanks aside), each blank-filled to 13
// characters, without repeats. Zeros are restored only to a code of 1 to 12 digits; the "28"
// forms are made only for a code of exactly five characters and only when `short_codes` (the
// company uses short in-store codes). A code with a blank inside, or longer than 13, has its form
// as written only.
std::vector<std::string> sent_code_forms(std::string_view code, bool short_codes);

}  // namespace rd
