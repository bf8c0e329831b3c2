// An in-memory File for the index tests: several handles may share one byte buffer (two stations
// on one file), every lock call is recorded, and writes can be made to fail from the Nth on (a
// process killed between two writes).
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace rd::test {

struct MemoryFileData {
  std::string bytes;
  int writes = 0;
  int fail_from_write = -1;  // writes numbered from 1; -1 = never fail
};

struct LockCall {
  uint64_t offset;
  uint64_t length;
  bool exclusive;  // false = shared
  bool unlock;
};

class MemoryFile : public platform::File {
 public:
  explicit MemoryFile(std::shared_ptr<MemoryFileData> data = std::make_shared<MemoryFileData>())
      : data_(std::move(data)) {}

  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    const std::string& b = data_->bytes;
    if (offset >= b.size()) return 0;
    size_t n = std::min<size_t>(length, b.size() - offset);
    std::memcpy(buffer, b.data() + offset, n);
    return static_cast<int64_t>(n);
  }
  bool write_at(uint64_t offset, const void* data, size_t length) override {
    ++data_->writes;
    if (data_->fail_from_write > 0 && data_->writes >= data_->fail_from_write) return false;
    std::string& b = data_->bytes;
    if (b.size() < offset + length) b.resize(offset + length, '\0');
    std::memcpy(b.data() + offset, data, length);
    return true;
  }
  bool append(const void* data, size_t length) override {
    return write_at(data_->bytes.size(), data, length);
  }
  int64_t size() override { return static_cast<int64_t>(data_->bytes.size()); }
  bool truncate(uint64_t length) override {
    data_->bytes.resize(length, '\0');
    return true;
  }
  bool sync() override { return true; }
  bool lock(uint64_t offset, uint64_t length, platform::LockKind kind,
            platform::LockWait) override {
    locks.push_back({offset, length, kind == platform::LockKind::Exclusive, false});
    return true;
  }
  bool unlock(uint64_t offset, uint64_t length) override {
    locks.push_back({offset, length, false, true});
    return true;
  }

  std::shared_ptr<MemoryFileData> data() { return data_; }
  std::vector<LockCall> locks;

 private:
  std::shared_ptr<MemoryFileData> data_;
};

}  // namespace rd::test
