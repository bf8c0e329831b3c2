// Fuzz target: the line reader over arbitrary bytes. Every read must move the position forward,
// return at most 710 characters without a CR LF, and a line must be exactly the bytes before the
// CR LF it stopped at.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/memory_file.h"
#include "exchange/line_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;  // bounded input
  rd::test::MemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  uint64_t position = 0;
  while (position < size) {
    uint64_t before = position;
    rd::LineEnd end;
    std::string text = rd::read_line(file, &position, &end);
    if (position <= before || position > size) std::abort();
    if (text.size() > rd::kMaxLineLength) std::abort();
    if (text.find("\r\n") != std::string::npos) std::abort();
    if (end == rd::LineEnd::kLine) {
      if (position != before + text.size() + 2) std::abort();
      if (file.bytes().compare(before, text.size(), text) != 0) std::abort();
      if (file.bytes().compare(before + text.size(), 2, "\r\n") != 0) std::abort();
    } else if (!text.empty()) {
      std::abort();
    }
  }
  return 0;
}
