// Byte-range lock positions of tables and index files, shared with the wholesale program on other
// stations, and the index lock protocol (read lock / update lock) built on them.
//
// Table file (exclusive locks):
//   OFFSET                     LENGTH          DESCRIPTION
//   base                       1               append / header rewrite lock (waits)
//   base + record number       1               record lock (fails at once)
//   base + 1                   table span      table lock (fails at once)
// with base = 1,000,000,000 and table span = 1,000,000,000 (normal positions), or
//      base = 4,000,000,000 and table span =   294,967,295 (extended positions).
//
// Index file:
//   normal:   1,000,000,000, 1 byte: shared = read lock, exclusive = update lock (both wait)
//   extended: reader: 1 byte at 4,294,901,759 + random 1..65,536 (shared, waits)
//             writer: 65,537 bytes from 4,294,901,759 (exclusive, waits)
// Extended positions are chosen in the index header by bit 0x20 of the signature.
#pragma once

#include <cstdint>
#include <random>

#include "platform/file_system.h"

namespace rd::tables {

enum class LockPositions { Normal, Extended };

struct LockRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const LockRange&) const = default;
};

inline constexpr uint64_t kNormalTableBase = 1000000000ULL;
inline constexpr uint64_t kExtendedTableBase = 4000000000ULL;
inline constexpr uint64_t kNormalTableSpan = 1000000000ULL;
inline constexpr uint64_t kExtendedTableSpan = 294967295ULL;
inline constexpr uint64_t kNormalIndexBase = 1000000000ULL;
inline constexpr uint64_t kExtendedIndexBase = 4294901759ULL;
inline constexpr uint64_t kExtendedIndexReaders = 65536ULL;

inline uint64_t table_lock_base(LockPositions p) {
  return p == LockPositions::Normal ? kNormalTableBase : kExtendedTableBase;
}
inline LockRange record_lock_range(LockPositions p, uint32_t record) {
  return {table_lock_base(p) + record, 1};
}
inline LockRange table_lock_range(LockPositions p) {
  return {table_lock_base(p) + 1,
          p == LockPositions::Normal ? kNormalTableSpan : kExtendedTableSpan};
}
inline LockRange header_lock_range(LockPositions p) { return {table_lock_base(p), 1}; }

// The update (writer) range of an index file.
inline LockRange index_update_range(LockPositions p) {
  return p == LockPositions::Normal ? LockRange{kNormalIndexBase, 1}
                                    : LockRange{kExtendedIndexBase, kExtendedIndexReaders + 1};
}
// The read range for a reader drawing `draw` (1..65,536; unused with normal positions).
inline LockRange index_read_range(LockPositions p, uint32_t draw) {
  return p == LockPositions::Normal ? LockRange{kNormalIndexBase, 1}
                                    : LockRange{kExtendedIndexBase + draw, 1};
}

// The lock positions an index file's header chooses (bit 0x20 of its signature); Normal when the
// header cannot be read.
LockPositions index_lock_positions(platform::File& index);

// Takes and releases the index lock of one open index file. Both kinds wait until granted.
// Invariant: at most one lock (read or update) is held at a time; lock() while holding one
// releases it first.
class IndexLock {
 public:
  IndexLock(platform::File& file, LockPositions positions);
  ~IndexLock() { release(); }
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;

  // The positions of the next lock (another writer may switch them in the header).
  // REQUIRES: no lock held.
  void set_positions(LockPositions positions) { positions_ = positions; }
  bool lock_read();
  bool lock_update();
  void release();
  bool held() const { return held_.length != 0; }
  const LockRange& range() const { return held_; }

 private:
  platform::File& file_;
  LockPositions positions_;
  std::minstd_rand random_;
  LockRange held_;
};

}  // namespace rd::tables
