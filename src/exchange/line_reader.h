// The line reader FREADLINE: one CR LF terminated line of at most 710 characters from a text file
// (the sales file, the error log, any text file the viewer shows).
//
// Callers read a whole file by taking its size first and calling FREADLINE while the position is
// short of that size:
//   LineFile in;
//   if (!open_line_file(ctx.fs, kSalesFile, &in)) ...;
//   int64_t size = in.size();
//   while (static_cast<int64_t>(in.position) < size) { std::string line = FREADLINE(ctx, in); ... }
//
// Invariant: every call moves the position forward (unless it is already at the end of the file),
// so such a loop always ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr size_t kMaxLineLength = 710;
// One read takes the longest line and its CR LF.
inline constexpr size_t kLineReadSize = kMaxLineLength + 2;

// How the last read ended. Only kLine is a line; the others returned an empty text.
enum class LineEnd {
  kLine,          // a line with its CR LF (possibly empty)
  kTooLong,       // no CR LF within 712 bytes: the long line was passed over, up to its CR LF
  kUnterminated,  // the rest of the file has no CR LF: passed over up to the end of the file
  kEndOfFile,     // nothing left to read
  kReadError,     // the file could not be read: the position was set to its end
};

// A text file open for reading line by line: the file and the present position. Callers may set
// `position` themselves (the viewer goes back to a remembered line start).
struct LineFile {
  std::unique_ptr<platform::File> file;
  uint64_t position = 0;
  LineEnd last_end = LineEnd::kLine;

  // File size in bytes; -1 when unknown.
  int64_t size() const { return file ? file->size() : -1; }
  bool at_end() const;
};

// Opens `name` for reading (plain file, no share mode). False when it cannot be opened.
bool open_line_file(platform::FileSystem& fs, std::string_view name, LineFile* out);

// The line reader on a file and a position (FREADLINE's work, without the context).
// Returns the line at *position without its CR LF and moves *position just past the CR LF.
// A lone CR or LF stays in the text. When the bytes at *position hold no CR LF within 712 bytes
// (a line of more than 710 characters) or up to the end of the file (a last line without CR LF),
// returns an empty text and moves *position past that stretch: just past the next CR LF, or to
// the end of the file when there is none. `end` (may be null) tells which case it was.
std::string read_line(platform::File& file, uint64_t* position, LineEnd* end);

// REQUIRES: handle.file is open.
// The next line of the file, without its CR LF; see read_line. handle.last_end tells whether it
// was a line.
std::string FREADLINE(LineFile& handle);

}  // namespace rd
