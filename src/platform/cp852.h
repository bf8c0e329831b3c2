// CP852 (the console code page of the stored texts) and UTF-8 (our source files and the terminal).
// Texts inside the program are CP852 bytes; literals are written in UTF-8 and converted here.
#pragma once

#include <string>
#include <string_view>

namespace rd::platform {

// UTF-8 -> CP852. Characters without a CP852 form become '?'.
std::string cp852(std::string_view utf8);
// CP852 -> UTF-8 (bytes below 0x80 unchanged).
std::string utf8_from_cp852(std::string_view cp852_text);
// The Unicode code point of one CP852 byte.
char32_t unicode_of_cp852(unsigned char byte);
// The CP852 byte of a code point; "?" for one CP852 does not have.
char cp852_of_unicode(char32_t code_point);
// The lower-case partner of an upper-case letter (ASCII and CP852 letters), or the byte itself.
unsigned char cp852_lower(unsigned char byte);
// The upper-case partner of a lower-case letter (ASCII and CP852 letters), or the byte itself.
unsigned char cp852_upper(unsigned char byte);
// The text with every letter in lower case (cp852_lower of each byte).
std::string cp852_lower_text(std::string_view text);

}  // namespace rd::platform

namespace rd {
using platform::cp852;
}
