// Stamps of the sales file and the per-register marker of the last posted one.
#include "exchange/sales_file_stamp.h"

#include <cinttypes>
#include <cstdio>

namespace rd {

SalesFileStamp stamp_of(platform::FileSystem& fs, std::string_view file) {
  SalesFileStamp stamp;
  std::string content;
  if (!fs.exists(file) || !fs.read_file(file, &content)) return stamp;
  stamp.size = static_cast<int64_t>(content.size());
  stamp.modified_ns = fs.modified_ns(file);
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : content) h = (h ^ c) * 1099511628211ull;
  stamp.hash = h;
  return stamp;
}

std::string posted_marker_name(std::string_view register_number) {
  std::string nr(register_number);
  for (char& c : nr) {
    if (c == ' ') c = '0';
  }
  return "robrd\\sd" + nr + ".pst";
}

std::optional<SalesFileStamp> read_posted_marker(platform::FileSystem& fs,
                                                 std::string_view register_number) {
  std::string text;
  if (!fs.read_file(posted_marker_name(register_number), &text)) return std::nullopt;
  SalesFileStamp stamp;
  if (std::sscanf(text.c_str(), "%" SCNd64 " %" SCNd64 " %" SCNx64, &stamp.size, &stamp.modified_ns,
                  &stamp.hash) != 3) {
    return std::nullopt;
  }
  return stamp;
}

bool write_posted_marker(platform::FileSystem& fs, std::string_view register_number,
                         const SalesFileStamp& stamp, std::string_view document) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%" PRId64 " %" PRId64 " %016" PRIx64, stamp.size,
                stamp.modified_ns, stamp.hash);
  std::string line = buf;
  if (!document.empty()) line.append(" ").append(document);
  return fs.write_file(posted_marker_name(register_number), line + "\r\n");
}

std::string read_posted_document(platform::FileSystem& fs, std::string_view register_number) {
  std::string text;
  if (!fs.read_file(posted_marker_name(register_number), &text)) return {};
  // The three numbers, then the document up to the line end.
  SalesFileStamp stamp;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%" SCNd64 " %" SCNd64 " %" SCNx64 "%n", &stamp.size,
                  &stamp.modified_ns, &stamp.hash, &consumed) != 3) {
    return {};
  }
  std::string rest = text.substr(static_cast<size_t>(consumed));
  const size_t from = rest.find_first_not_of(' ');
  if (from == std::string::npos) return {};
  return rest.substr(from, rest.find_first_of("\r\n", from) - from);
}

}  // namespace rd
