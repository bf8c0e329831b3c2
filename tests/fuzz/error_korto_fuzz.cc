// Fuzz target: the driver error text over arbitrary file bytes. The result is never longer than
// the file, and a file holding any text besides blanks and line ends never reads as "no error".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exchange/driver_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;  // bounded input
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text = rd::driver_error_text(bytes);
  if (text.size() > bytes.size()) std::abort();
  bool has_text = false;
  for (char c : bytes) {
    if (c != ' ' && c != '\r' && c != '\n' && c != '\x1a') has_text = true;
  }
  if (has_text && text.empty()) std::abort();
  if (!has_text && text.find_first_not_of(" \r\n\x1a") != std::string::npos) std::abort();
  return 0;
}
