// Line reading and the backward line search of the viewer's files.
#include "viewer/text_reader.h"

#include <cstdint>
#include <vector>

namespace rd {

namespace {
constexpr size_t kChunk = 1024;
}

std::unique_ptr<TextReader> TextReader::open(platform::FileSystem& fs, std::string_view name) {
  auto file = fs.open(name, platform::OpenMode::Read, platform::Share::None);
  if (!file) return nullptr;
  auto reader = std::unique_ptr<TextReader>(new TextReader);
  reader->size_ = file->size();
  if (reader->size_ < 0) reader->size_ = 0;
  reader->file_ = std::move(file);
  return reader;
}

int64_t TextReader::read_at(int64_t offset, char* buffer, size_t length) {
  if (offset < 0 || offset >= size_) return 0;
  if (static_cast<int64_t>(length) > size_ - offset) length = static_cast<size_t>(size_ - offset);
  int64_t got = file_->read_at(static_cast<uint64_t>(offset), buffer, length);
  return got < 0 ? 0 : got;
}

std::string TextReader::read_line(size_t keep) {
  std::string line;
  bool kept_cr = false;  // the last byte kept is a CR that may start the CR LF
  bool prev_cr = false;
  char buffer[kChunk];
  int64_t p = position_;
  while (p < size_) {
    int64_t got = read_at(p, buffer, sizeof buffer);
    if (got <= 0) break;
    for (int64_t k = 0; k < got; ++k) {
      const char c = buffer[k];
      if (prev_cr && c == '\n') {
        if (kept_cr) line.pop_back();
        position_ = p + k + 1;
        return line;
      }
      prev_cr = c == '\r';
      if (line.size() < keep) {
        line.push_back(c);
        kept_cr = prev_cr;
      } else {
        kept_cr = false;
      }
    }
    p += got;
  }
  position_ = size_;
  return line;
}

int64_t REWIND(TextReader& reader, int n, int64_t offset) {
  // Bytes [0, end) are searched; a CR LF pair counts when its LF lies before `end`.
  int64_t end = offset - 2;
  std::vector<char> block(kRewindBlock);
  while (n > 0) {
    int64_t found = -1;  // position of the CR of the nearest pair before `end`
    int64_t block_end = end;
    while (found < 0 && block_end > 1) {
      int64_t start = block_end > static_cast<int64_t>(kRewindBlock)
                          ? block_end - static_cast<int64_t>(kRewindBlock)
                          : 0;
      int64_t got = reader.read_at(start, block.data(), static_cast<size_t>(block_end - start));
      for (int64_t i = got - 2; i >= 0; --i) {
        if (block[static_cast<size_t>(i)] == '\r' && block[static_cast<size_t>(i) + 1] == '\n') {
          found = start + i;
          break;
        }
      }
      if (start == 0) break;
      block_end = start + 1;  // one byte of overlap: a pair across the block boundary is seen
    }
    if (found < 0) {
      offset = 0;
      break;
    }
    offset = found + 2;
    end = found;
    --n;
  }
  if (offset < 0) offset = 0;
  reader.seek(offset);
  return offset;
}

}  // namespace rd
