// Files in memory, so a test states its bytes exactly: a File whose handles may share one byte
// buffer (two stations on one file), with every read counted, every lock call recorded and
// writes that can be made to fail from the Nth on (a process killed between two writes); and a
// file system of such files, one per name.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
  // A file of its own holding `bytes`.
  explicit MemoryFile(std::string bytes) : MemoryFile() { data_->bytes = std::move(bytes); }

  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    ++reads;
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
  const std::string& bytes() const { return data_->bytes; }
  std::vector<LockCall> locks;
  int reads = 0;

 private:
  std::shared_ptr<MemoryFileData> data_;
};

// One MemoryFile per name (names taken as given: no case folding, no directories). Opening for
// creation empties the file; the other opens find it or report it missing.
class MemoryFileSystem : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share, platform::OpenStatus* status) override {
    auto it = files.find(std::string(name));
    if (it == files.end()) {
      if (mode != platform::OpenMode::Create) {
        if (status) *status = platform::OpenStatus::NotFound;
        return nullptr;
      }
      it = files.emplace(std::string(name), std::make_shared<MemoryFileData>()).first;
    }
    if (mode == platform::OpenMode::Create) it->second->bytes.clear();
    if (status) *status = platform::OpenStatus::Ok;
    return std::make_unique<MemoryFile>(it->second);
  }
  bool exists(std::string_view name) override { return files.count(std::string(name)) != 0; }
  bool remove(std::string_view name) override { return files.erase(std::string(name)) != 0; }
  bool rename(std::string_view from, std::string_view to) override {
    auto it = files.find(std::string(from));
    if (it == files.end() || exists(to)) return false;
    files[std::string(to)] = it->second;
    files.erase(it);
    return true;
  }
  bool make_directory(std::string_view) override { return true; }
  int64_t file_size(std::string_view name) override {
    auto it = files.find(std::string(name));
    return it == files.end() ? -1 : static_cast<int64_t>(it->second->bytes.size());
  }
  int64_t modified_ns(std::string_view name) override { return exists(name) ? 0 : -1; }
  // A directory is only the common beginning of file names ("a\\b" lies in "a").
  std::vector<platform::DirectoryEntry> list_directory(std::string_view name) override {
    std::vector<platform::DirectoryEntry> entries;
    for (const auto& [file, data] : files) {
      if (file.size() <= name.size() + 1 || file.compare(0, name.size(), name) != 0) continue;
      if (file[name.size()] != '\\' && file[name.size()] != '/') continue;
      const std::string rest = file.substr(name.size() + 1);
      const size_t end = rest.find_first_of("\\/");
      platform::DirectoryEntry entry{rest.substr(0, end), end != std::string::npos};
      bool listed = false;
      for (const auto& e : entries) listed = listed || e.name == entry.name;
      if (!listed) entries.push_back(entry);
    }
    return entries;
  }
  bool remove_directory(std::string_view name) override { return list_directory(name).empty(); }
  // read_file, write_file and append_file: the file system's own, over open().

  std::map<std::string, std::shared_ptr<MemoryFileData>> files;
};

}  // namespace rd::test
