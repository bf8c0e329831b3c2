// The decoded pages of one NTX file held in memory, found by their file offset through a table
// indexed by page number (every update looks pages up several times on its way down and back).
// Invariant: slots_[offset / kPageSize] holds the page at that offset or null, and held_ lists
// the offset of every page held, once. A page keeps its address until it is erased or cleared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tables/ntx_format.h"

namespace rd::tables::ntx {

class PageCache {
 public:
  // The page held for `offset`, or null (always for an offset that is not a page's start).
  Page* find(uint32_t offset) const {
    const size_t n = offset / kPageSize;
    return offset % kPageSize == 0 && n < slots_.size() ? slots_[n].get() : nullptr;
  }
  // The page held for `offset`, made (empty, with its offset) when none is held.
  // REQUIRES: offset is a multiple of the page size.
  Page& get(uint32_t offset) {
    const size_t n = offset / kPageSize;
    if (n >= slots_.size()) slots_.resize(n + 1);
    if (!slots_[n]) {
      slots_[n] = std::make_unique<Page>();
      slots_[n]->offset = offset;
      held_.push_back(offset);
    }
    return *slots_[n];
  }
  void erase(uint32_t offset) {
    const size_t n = offset / kPageSize;
    if (n >= slots_.size() || !slots_[n]) return;
    slots_[n].reset();
    held_.erase(std::find(held_.begin(), held_.end(), offset));
  }
  void clear() {
    for (uint32_t offset : held_) slots_[offset / kPageSize].reset();
    held_.clear();
  }
  size_t size() const { return held_.size(); }

 private:
  std::vector<std::unique_ptr<Page>> slots_;
  std::vector<uint32_t> held_;
};

}  // namespace rd::tables::ntx
