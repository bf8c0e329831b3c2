// Fuzz target: the line reader over arbitrary bytes. Every read must move the position forward,
// return at most 710 characters without a CR LF, and a line must be exactly the bytes before the
// CR LF it stopped at.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/line_reader.h"

namespace {

class MemoryFile : public rd::platform::File {
 public:
  MemoryFile(const uint8_t* data, size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    if (offset >= bytes_.size()) return 0;
    size_t n = std::min(length, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<int64_t>(n);
  }
  bool write_at(uint64_t, const void*, size_t) override { return false; }
  bool append(const void*, size_t) override { return false; }
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  bool truncate(uint64_t) override { return false; }
  bool sync() override { return true; }
  bool lock(uint64_t, uint64_t, rd::platform::LockKind, rd::platform::LockWait) override {
    return true;
  }
  bool unlock(uint64_t, uint64_t) override { return true; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;  // bounded input
  MemoryFile file(data, size);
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
