// The line reader: CR LF terminated lines of at most 710 characters, and passing over what is
// not such a line so that the position always moves forward.
#include "exchange/line_reader.h"

namespace rd {

namespace {

// Index of the first CR LF in `bytes`, or npos.
size_t find_crlf(std::string_view bytes) { return bytes.find("\r\n"); }

// Moves *position from `from` to just past the next CR LF, or to the end of the file; `pending_cr`
// tells that the byte before `from` is a CR (whose LF may come first). True when a CR LF was found.
bool skip_past_crlf(platform::File& file, uint64_t from, bool pending_cr, uint64_t* position) {
  constexpr size_t kChunk = 64 * 1024;
  std::string chunk(kChunk, '\0');
  uint64_t at = from;
  for (;;) {
    int64_t got = file.read_at(at, chunk.data(), kChunk);
    if (got <= 0) {  // end of file (or a read error: the loop must end all the same)
      int64_t size = file.size();
      *position = size >= 0 && static_cast<uint64_t>(size) > at ? static_cast<uint64_t>(size) : at;
      return false;
    }
    std::string_view view(chunk.data(), static_cast<size_t>(got));
    if (pending_cr && view.front() == '\n') {
      *position = at + 1;
      return true;
    }
    size_t p = find_crlf(view);
    if (p != std::string_view::npos) {
      *position = at + p + 2;
      return true;
    }
    pending_cr = view.back() == '\r';
    at += static_cast<uint64_t>(got);
  }
}

}  // namespace

bool LineFile::at_end() const {
  int64_t s = size();
  return s < 0 || position >= static_cast<uint64_t>(s);
}

bool open_line_file(platform::FileSystem& fs, std::string_view name, LineFile* out) {
  out->file = fs.open(name, platform::OpenMode::Read, platform::Share::None);
  out->position = 0;
  out->last_end = LineEnd::kLine;
  return out->file != nullptr;
}

std::string read_line(platform::File& file, uint64_t* position, LineEnd* end) {
  LineEnd dummy;
  if (!end) end = &dummy;
  char buffer[kLineReadSize];
  const uint64_t start = *position;
  int64_t got = file.read_at(start, buffer, sizeof buffer);
  if (got < 0) {
    int64_t size = file.size();
    if (size >= 0 && static_cast<uint64_t>(size) > start) *position = static_cast<uint64_t>(size);
    *end = LineEnd::kReadError;
    return {};
  }
  if (got == 0) {
    *end = LineEnd::kEndOfFile;
    return {};
  }
  std::string_view bytes(buffer, static_cast<size_t>(got));
  size_t p = find_crlf(bytes);
  if (p != std::string_view::npos) {
    *position = start + p + 2;
    *end = LineEnd::kLine;
    return std::string(bytes.substr(0, p));
  }
  if (static_cast<size_t>(got) < sizeof buffer) {
    // The rest of the file, without a line end.
    *position = start + static_cast<uint64_t>(got);
    *end = LineEnd::kUnterminated;
    return {};
  }
  // More than 710 characters before any CR LF: pass the whole long line over. The last byte read
  // may be the CR of its CR LF.
  bool found =
      skip_past_crlf(file, start + sizeof buffer, buffer[sizeof buffer - 1] == '\r', position);
  *end = found ? LineEnd::kTooLong : LineEnd::kUnterminated;
  return {};
}

std::string FREADLINE(LineFile& handle) {
  return read_line(*handle.file, &handle.position, &handle.last_end);
}

}  // namespace rd
