// Splitting the sales file into its lines.
#include "exchange/sales_file_lines.h"

#include "exchange/line_reader.h"

namespace rd {

std::vector<SalesFileLine> sales_file_lines(std::string_view content) {
  std::vector<SalesFileLine> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t lf = content.find('\n', start);
    size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
    std::string_view line =
        content.substr(start, (lf == std::string_view::npos ? next : lf) - start);
    // The CR of a CR LF (or of a CR left last in the file) belongs to the line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = next;
    if (line.empty()) continue;
    SalesFileLine out;
    out.too_long = line.size() > kMaxLineLength;
    out.text = std::string(out.too_long ? line.substr(0, kTooLongLineKept) : line);
    lines.push_back(std::move(out));
  }
  return lines;
}

}  // namespace rd
