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
                         const SalesFileStamp& stamp) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%" PRId64 " %" PRId64 " %016" PRIx64 "\r\n", stamp.size,
                stamp.modified_ns, stamp.hash);
  return fs.write_file(posted_marker_name(register_number), buf);
}

}  // namespace rd
