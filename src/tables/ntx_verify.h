// Integrity walk of an NTX file: the header, every page reached from the root (key count, slot
// offsets, child offsets inside the file, no page reached twice, every leaf on one level) and
// the key order, collecting the entries in key order. Never reads outside the file and always
// ends: each page is visited at most once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "tables/ntx_format.h"

namespace rd::tables::ntx {

struct WalkEntry {
  std::string key;
  uint32_t record = 0;
};

struct WalkReport {
  Header header;
  bool header_ok = false;
  std::vector<std::string> faults;  // one line each, empty when sound
  size_t order_faults = 0;          // of those, keys out of order (the rest: structure)
  std::vector<WalkEntry> entries;   // in tree order (as far as the walk got)
  size_t pages = 0;
  size_t free_pages = 0;
  int depth = 0;
};

// Stops collecting faults after `max_faults` (the walk still ends).
WalkReport walk_index(platform::File& file, size_t max_faults = 100);

// The same walk handing each entry to `visit` in tree order instead of collecting them
// (report.entries stays empty), for a listing of a large index at the cost of the pages alone.
// The key passed lives only for the call.
using WalkVisit = std::function<void(std::string_view key, uint32_t record)>;
WalkReport walk_index(platform::File& file, const WalkVisit& visit, size_t max_faults = 100);

}  // namespace rd::tables::ntx
