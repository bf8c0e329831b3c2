// Pictures of the data-entry and browse widgets: one template character per shown position.
//   "!"  any character, letters turned to upper case (CP852 letters too)
//   "X"  any character
//   "9"  a digit (in a numeric field the positions of the number)
//   "A"  a letter        "N"  a letter or digit        "#"  a digit, blank, sign or point
// Any other character is shown as it stands and cannot be typed over.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp852.h"

namespace rd::platform {

bool is_template_char(char picture_char);

// Whether a typed character may stand at a position of the given template character; the
// character as stored (upper-cased for "!"). Returns false for characters that are refused.
bool accept_char(char picture_char, unsigned char typed, unsigned char* stored);

// A text shown through a picture: the result has the picture's length; template positions take
// the next characters of the value (blank past its end, upper-cased under "!").
std::string picture_text(std::string_view picture, std::string_view value);

// A number shown through a picture: right-aligned in the picture's template positions as a whole
// number; literal characters stay. A number too wide for the picture shows as asterisks.
std::string picture_number(std::string_view picture, double value);

// The whole number written in the template positions of a shown number (blanks ignored, a
// leading '-' makes it negative; empty = 0).
double number_from_text(std::string_view shown);

}  // namespace rd::platform
