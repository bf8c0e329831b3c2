// A file and a file system that hand every call to another one: the base of the test doubles
// that change only some calls (failed or killed writes, counted opens and locks, granted or
// refused locks). A double overrides what it changes and leaves the rest forwarded.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace rd::test {

// Each override hands its arguments unchanged to the wrapped object and returns that object's
// answer, failures included. ForwardingFile owns the file it wraps, while ForwardingFileSystem
// only borrows the file system beneath it. The two are not joined here: open() gives back the real
// file unwrapped. A double that changes calls on files therefore overrides open() and wraps the
// result in its own ForwardingFile, as LockLogFileSystem does.
class ForwardingFile : public platform::File {
 public:
  // The file must not be null, because every call goes through the pointer unchecked. A wrapping
  // open() has to return a failed open before it gets here.
  explicit ForwardingFile(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}
  int64_t read_at(uint64_t o, void* b, size_t n) override { return inner_->read_at(o, b, n); }
  bool write_at(uint64_t o, const void* d, size_t n) override { return inner_->write_at(o, d, n); }
  bool append(const void* d, size_t n) override { return inner_->append(d, n); }
  int64_t size() override { return inner_->size(); }
  bool truncate(uint64_t length) override { return inner_->truncate(length); }
  bool sync() override { return inner_->sync(); }
  bool lock(uint64_t o, uint64_t n, platform::LockKind k, platform::LockWait w) override {
    return inner_->lock(o, n, k, w);
  }
  bool unlock(uint64_t o, uint64_t n) override { return inner_->unlock(o, n); }
  bool close() override { return inner_->close(); }
  // A failure that a double makes up without calling the wrapped file is not seen here unless the
  // double overrides this too.
  platform::FileError last_error() const override { return inner_->last_error(); }

 protected:
  platform::File& inner() { return *inner_; }
  const platform::File& inner() const { return *inner_; }

 private:
  std::unique_ptr<platform::File> inner_;
};

class ForwardingFileSystem : public platform::FileSystem {
 public:
  // Only a reference is kept, so the real file system must outlive this one.
  explicit ForwardingFileSystem(platform::FileSystem& real) : real_(real) {}
  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    return real_.open(name, mode, share, status);
  }
  bool exists(std::string_view n) override { return real_.exists(n); }
  bool remove(std::string_view n) override { return real_.remove(n); }
  bool rename(std::string_view a, std::string_view b) override { return real_.rename(a, b); }
  bool make_directory(std::string_view n) override { return real_.make_directory(n); }
  int64_t file_size(std::string_view n) override { return real_.file_size(n); }
  int64_t modified_ns(std::string_view n) override { return real_.modified_ns(n); }
  std::vector<platform::DirectoryEntry> list_directory(std::string_view n) override {
    return real_.list_directory(n);
  }
  bool remove_directory(std::string_view n) override { return real_.remove_directory(n); }
  bool sync_directory(std::string_view n) override { return real_.sync_directory(n); }
  // The whole-file calls go straight to the real file system and not through this object's open().
  // A double that wraps files in open() does not see these reads and writes unless it overrides
  // them as well.
  bool read_file(std::string_view n, std::string* out) override { return real_.read_file(n, out); }
  bool write_file(std::string_view n, std::string_view d) override {
    return real_.write_file(n, d);
  }
  bool append_file(std::string_view n, std::string_view d) override {
    return real_.append_file(n, d);
  }
  platform::FileError last_error() const override { return real_.last_error(); }

 protected:
  platform::FileSystem& real_;
};

}  // namespace rd::test
