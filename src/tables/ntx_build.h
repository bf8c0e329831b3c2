// Bulk build of an NTX file from all keys at once: the keys are sorted (key bytes, then record
// number) and the tree is written bottom-up in one pass, pages full to the maximum and spread
// evenly, every leaf on the same level. Used when an index is created or rebuilt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "tables/ntx_format.h"

namespace rd::tables::ntx {

// Keys of one length with their record numbers, held in one flat buffer.
class KeySorter {
 public:
  explicit KeySorter(int key_length) : key_length_(key_length) {}
  void reserve(size_t count) { data_.reserve(count * stride()); }
  // Keys shorter than the key length are padded with blanks, longer ones cut.
  void add(std::string_view key, uint32_t record);
  void sort();
  size_t size() const { return data_.size() / stride(); }
  // After sort(): the i-th key in order and its record.
  std::string_view key(size_t i) const {
    return std::string_view(data_.data() + order_[i] * stride(), key_length_);
  }
  uint32_t record(size_t i) const;

 private:
  size_t stride() const { return static_cast<size_t>(key_length_) + 4; }
  int key_length_;
  std::vector<char> data_;  // key bytes, then the record number big-endian (sorts with the key)
  std::vector<uint32_t> order_;
};

// Writes header and tree into `file` (which must be empty or is overwritten from offset 0 and
// cut to the written length). `header` gives key length, expression and flags; root, free list
// and sizes are filled in. REQUIRES: keys.sort() was called.
bool write_index(platform::File& file, Header header, const KeySorter& keys, std::string* error);

}  // namespace rd::tables::ntx
