// A text file read line by line from a position, without loading it whole: lines end with
// CR LF; a line longer than what the caller keeps is read past whole (only its beginning is
// kept); text after the last CR LF is a last line of its own. REWIND finds line starts backwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

class TextReader {
 public:
  // Opens `name` read-only; null when it cannot be opened. The size is taken once, here.
  static std::unique_ptr<TextReader> open(platform::FileSystem& fs, std::string_view name);

  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  void seek(int64_t offset) { position_ = offset < 0 ? 0 : (offset > size_ ? size_ : offset); }
  bool at_end() const { return position_ >= size_; }

  // Reads the line at the position (without its CR LF; at most `keep` characters of it are
  // returned) and moves the position after its CR LF, or to the end of the file.
  std::string read_line(size_t keep = SIZE_MAX);

  // Reads up to `length` bytes at `offset` (not moving the position); the bytes read.
  int64_t read_at(int64_t offset, char* buffer, size_t length);

 private:
  std::unique_ptr<platform::File> file_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

inline constexpr size_t kRewindBlock = 712;

// Finds the start of the line `n` lines above the line that starts at `offset`, searching
// backwards in blocks of 712 bytes for the CR LF pairs that end lines (the CR LF just before
// `offset` ends the line above and is left out). Stops at the start of the file. A line of any
// length counts as one line. Returns the offset found; the position is set there.
int64_t REWIND(TextReader& reader, int n, int64_t offset);

}  // namespace rd
