// Text helpers shared by every layer: trimming, CP852 upper case, and the whole number at the start
// of a text. Texts are CP852 bytes.
#pragma once

#include <string>
#include <string_view>

namespace rd::platform {

// The blank of stored texts (fields are padded with spaces).
inline constexpr std::string_view kBlank = " ";
// Blanks and tabs, as typed into configuration values.
inline constexpr std::string_view kBlankOrTab = " \t";
// White space of the C library's isspace: blank, tab, line feed, vertical tab, form feed, return.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The text without the characters of `strip` at either end; a view into `text`.
std::string_view trimmed(std::string_view text, std::string_view strip = kBlank);
// The same as a string of its own: safe to keep when `text` is a temporary.
std::string trim(std::string_view text, std::string_view strip = kBlank);
// Without trailing blanks.
std::string rtrim(std::string_view text);
// Without leading blanks.
std::string ltrim(std::string_view text);

// ASCII letters a..z to upper case; every other byte (CP852 letters too) unchanged.
constexpr char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string upper_ascii(std::string_view text);
// The text with every letter in upper case (cp852_upper of each byte, cp852.h).
std::string cp852_upper_text(std::string_view text);

// The whole number a text starts with: leading blanks skipped, then decimal digits only (no sign);
// 0 when there is none. Stops once the value passes one million, so it never overflows.
int leading_digits(std::string_view text);

}  // namespace rd::platform
