// Trimming, upper case and the leading-number rule (see text.h).
#include "platform/text.h"

#include <cstdlib>

#include "platform/cp852.h"

namespace rd::platform {

std::string_view trimmed(std::string_view text, std::string_view strip) {
  const size_t begin = text.find_first_not_of(strip);
  // An empty text, or one made only of strip characters, ends here, so the search for the last
  // kept character below cannot fail.
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(strip);
  // For "  ab " begin is 2 and end is 3, which gives a length of 2.
  return text.substr(begin, end - begin + 1);
}

std::string trim(std::string_view text, std::string_view strip) {
  return std::string(trimmed(text, strip));
}

std::string rtrim(std::string_view text) {
  const size_t end = text.find_last_not_of(kBlank);
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string ltrim(std::string_view text) {
  const size_t begin = text.find_first_not_of(kBlank);
  return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin));
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

std::string cp852_upper_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Taken as unsigned char, a letter above 127 goes in as 128 to 255, not as a negative number
  // where char is signed.
  for (unsigned char c : text) out.push_back(static_cast<char>(cp852_upper(c)));
  return out;
}

int leading_digits(std::string_view text) {
  size_t i = text.find_first_not_of(kBlank);
  int value = 0;
  // A blank or empty text leaves i at npos, and the result stays 0.
  for (; i != std::string_view::npos && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so the multiplication starts from at most 1000000. "12345678"
    // stops at 1234567.
    if (value > 1000000) break;
  }
  return value;
}

}  // namespace rd::platform
