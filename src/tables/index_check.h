// An index file checked against its table while other stations go on working: the structure walk
// and one key per record equal to the key its record gives.
//
// The check is one consistent picture taken under the index read lock (no writer can change the
// index meanwhile): the record count is read first, then the index is walked, then the records up
// to that count are read. A station's append writes the record before it takes the update lock to
// add its keys, and a change of a key field writes the record before it updates the index; in both
// cases the writer still holds that record's lock. So:
//   - a record appended after the count is not looked at (its keys may not be written yet);
//   - a record whose key is missing or differs while another station holds the record's lock is a
//     write in progress, not damage: it is not reported (the next check sees it finished).
// Keys pointing past the count are damage: no writer adds a key before its record is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "tables/table.h"

namespace rd::tables {

// Fault lines (without the file name), at most `max_faults` of them and then one line with the
// number of faults left out; empty when sound. `table` (opened shared) may be null: then only the
// walk.
std::vector<std::string> check_index(platform::File& index, Table* table, size_t max_faults);

}  // namespace rd::tables
