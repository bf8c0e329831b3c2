// The lines of the sales file "DATA_OUT.TXT" as the posting reads them. Unlike the general line
// reader (line_reader.h), a sales line ends at CR LF, at a lone LF or at the end of the file, so
// that no sale the driver wrote is passed over for the form of its line end:
//
//   BYTES                         LINES
//   "a\r\nb\r\n"                  "a", "b"
//   "a\nb\n"                      "a", "b"       (LF alone ends a line)
//   "a\r\nb"                      "a", "b"       (the end of the file ends the last line)
//   "a\rb\r\n"                    "a\rb"         (a lone CR stays in the text)
//
// A line longer than the line reader's limit (710 characters) cannot be posted whole; it is kept
// as its first 120 characters, marked too long, for the error log. Empty lines are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rd {

// How much of a line too long to be read is kept for the error log.
inline constexpr size_t kTooLongLineKept = 120;

struct SalesFileLine {
  std::string text;       // without its line end; the first 120 characters when too long
  bool too_long = false;  // more than 710 characters: not a sales line that can be posted
};

// Every non-empty line of the sales file `content`, in file order.
std::vector<SalesFileLine> sales_file_lines(std::string_view content);

}  // namespace rd
