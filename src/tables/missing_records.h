// Whether a table file holds every record its header counts. A file shorter than its count lost
// records (a cut copy, a disk that gave out): records appended to it would take the numbers that
// its indexes still give to the lost ones, so such a table is reported and never appended to.
//
// The one shortfall that is not damage: the header counts one record more than the file holds
// whole and the file ends inside that record. A station that rewrites the count before it has
// written the whole record leaves exactly this while its append is under way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tables/corruption.h"
#include "tables/dbf_format.h"

namespace rd::tables {

struct RecordSpan {
  uint32_t header_count = 0;      // the record count the header says
  int64_t file_size = 0;          // bytes in the file
  bool ends_in_end_byte = false;  // the last byte of the file is the end byte (0x1A)
};

// The damage when `span` misses records of the table `path` with layout `header` (the record
// count field of `header` is not used); nothing when every counted record is there, or when only
// the last counted one is still being written (`exclusive` false: another station may be
// appending). The offset is where the first missing or cut record begins.
std::optional<Corruption> missing_records(const std::string& path, const dbf::Header& header,
                                          const RecordSpan& span, bool exclusive);

}  // namespace rd::tables
