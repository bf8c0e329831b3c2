// Cutting a printed line into lines that fit the paper.
#include "viewer/line_fold.h"

#include <algorithm>

#include "viewer/escape_printer.h"

namespace rd {

namespace {

// The bytes at `at` printed as one: an escape sequence (no column), a composed letter (one
// column), or one byte (one column, none for a control byte).
struct Unit {
  size_t size;
  size_t columns;
};

Unit unit_at(std::string_view line, size_t at) {
  const unsigned char c = static_cast<unsigned char>(line[at]);
  if (c == 0x1B) {
    EscCode code;
    const int64_t letter = ESCREAD(line, at, &code);
    if (letter >= 0) return {static_cast<size_t>(letter) - at + 1, 0};
    return {1, 0};
  }
  if (c >= 32 && at + 2 < line.size() && line[at + 1] == '\b') return {3, 1};
  return {1, c >= 32 ? size_t{1} : size_t{0}};
}

}  // namespace

std::vector<std::string> fold_line(std::string_view line, size_t width) {
  std::vector<std::string> pieces(1);
  size_t columns = 0;  // columns of the line in the last piece
  size_t room = std::max<size_t>(width, 1);
  for (size_t at = 0; at < line.size();) {
    const Unit unit = unit_at(line, at);
    if (unit.columns > 0 && columns + unit.columns > room && columns > 0) {
      pieces.emplace_back(kContinuationIndent, ' ');
      columns = 0;
      room = width > kContinuationIndent + 1 ? width - kContinuationIndent : 1;
    }
    pieces.back().append(line.substr(at, unit.size));
    columns += unit.columns;
    at += unit.size;
  }
  return pieces;
}

}  // namespace rd
