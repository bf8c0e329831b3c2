// The index lock protocol: a shared read lock or an exclusive update lock at the index positions.
#include "tables/lock_layout.h"

#include "tables/ntx_format.h"

namespace rd::tables {

LockPositions index_lock_positions(platform::File& index) {
  uint8_t signature[2] = {0, 0};
  index.read_at(0, signature, 2);
  return (ntx::get16(signature) & ntx::kExtendedLocks) != 0 ? LockPositions::Extended
                                                            : LockPositions::Normal;
}

IndexLock::IndexLock(platform::File& file, LockPositions positions)
    : file_(file), positions_(positions), random_(std::random_device{}()) {}

bool IndexLock::lock_read() {
  release();
  uint32_t number = 0;
  if (positions_ == LockPositions::Extended) {
    // Readers spread over 65,536 single bytes; the writer's range covers them all.
    std::uniform_int_distribution<uint32_t> draw(1, static_cast<uint32_t>(kExtendedIndexReaders));
    number = draw(random_);
  }
  LockRange r = index_read_range(positions_, number);
  if (!file_.lock(r.offset, r.length, platform::LockKind::Shared,
                  platform::LockWait::UntilGranted)) {
    return false;
  }
  held_ = r;
  return true;
}

bool IndexLock::lock_update() {
  release();
  LockRange r = index_update_range(positions_);
  if (!file_.lock(r.offset, r.length, platform::LockKind::Exclusive,
                  platform::LockWait::UntilGranted)) {
    return false;
  }
  held_ = r;
  return true;
}

void IndexLock::release() {
  if (held_.length == 0) return;
  file_.unlock(held_.offset, held_.length);
  held_ = {};
}

}  // namespace rd::tables
