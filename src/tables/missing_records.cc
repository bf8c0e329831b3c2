// Records the header counts but the file does not hold (see missing_records.h).
#include "tables/missing_records.h"

namespace rd::tables {

std::optional<Corruption> missing_records(const std::string& path, const dbf::Header& header,
                                          const RecordSpan& span, bool exclusive) {
  const uint64_t start = header.header_length, length = header.record_length;
  const uint64_t data = span.file_size > static_cast<int64_t>(start)
                            ? static_cast<uint64_t>(span.file_size) - start
                            : 0;
  const uint64_t whole = data / length, rest = data % length;
  if (span.header_count <= whole) return std::nullopt;
  // A single byte past the records is the end byte when it reads as one.
  const bool partial = rest > 1 || (rest == 1 && !span.ends_in_end_byte);
  if (!exclusive && partial && span.header_count == whole + 1) return std::nullopt;
  const uint64_t expected = start + span.header_count * length;
  const uint64_t first_missing = whole + 1;
  std::string reason = "the header counts " + std::to_string(span.header_count) + " records (" +
                       std::to_string(expected) + " bytes), the file has " +
                       std::to_string(span.file_size) + " and ends " +
                       (partial ? "inside record " : "before record ") +
                       std::to_string(first_missing);
  return Corruption{path, start + whole * length, std::move(reason)};
}

}  // namespace rd::tables
