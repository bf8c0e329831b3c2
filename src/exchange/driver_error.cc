// ERROR_KORTO: the driver error file as one text.
#include "exchange/driver_error.h"

#include "exchange/exchange_files.h"

namespace rd {

namespace {

// True when the text holds something other than blanks, CR, LF and byte 26.
bool has_text(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\r' && c != '\n' && c != '\x1a') return true;
  }
  return false;
}

}  // namespace

std::string driver_error_text(std::string_view file_bytes) {
  std::string_view text = file_bytes;
  if (!text.empty() && text.back() == '\x1a') text.remove_suffix(1);
  if (text.empty()) return {};
  size_t crlf = text.find("\r\n");
  if (crlf != std::string_view::npos && crlf > 0) {
    std::string result(text.substr(0, crlf));
    result += ' ';
    result.append(text.substr(crlf + 2));
    return result;
  }
  std::string result(text.substr(0, text.size() >= 2 ? text.size() - 2 : 0));
  // Dropping the last two characters must not turn a short error text into "no error".
  if (!has_text(result) && has_text(text)) return std::string(text);
  return result;
}

// ERROR_KORTO, "the register driver's error": the text of the driver's error file.
std::string ERROR_KORTO(platform::FileSystem& fs) {
  if (!fs.exists(kDriverErrorFile)) return {};
  std::string bytes;
  if (!fs.read_file(kDriverErrorFile, &bytes)) {
    // The file is there but cannot be read: the run's outcome is unknown, so it counts as failed.
    return "ERROR.TXT: odczyt niemozliwy";
  }
  return driver_error_text(bytes);
}

}  // namespace rd
