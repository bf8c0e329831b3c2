// A printed line longer than the paper is wide continues on the next printed line, indented, so
// nothing of it is cut off (the error log's records run past 80 characters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

// Columns of a line on the plain printer at 10 characters per inch, and the indent of the
// printed lines that continue a longer one (both printers).
inline constexpr size_t kPlainPrinterColumns = 80;
inline constexpr size_t kContinuationIndent = 4;

// `line` (without its line end) cut into printed lines of at most `width` columns, each after
// the first led by kContinuationIndent blanks that count in its width. An escape sequence counts
// no column, a letter-backspace-accent one; neither is ever cut. A line that fits comes back
// alone; an empty one as one empty piece. Every piece holds at least one column of the line.
std::vector<std::string> fold_line(std::string_view line, size_t width);

}  // namespace rd
