// A file system over the real one that counts the flushes to the disk the program asks for: each
// File::sync, each folder sync, and each file-system flush of FileSystem::sync_files (the files a
// benchmark writes sit in one working folder on one disk, so a call flushes once there); and the
// reads and writes of the files it opened. The files it opens are wrapped so that their calls are
// seen; sync_files hands the real file system the real files, so it flushes as it does for the
// program.
#pragma once

#include <memory>
#include <vector>

#include "../tests/support/forwarding_fs.h"

namespace rd::bench {

class SyncCountingFileSystem : public rd::test::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    auto file = real_.open(name, mode, share, status);
    if (!file) return file;
    return std::make_unique<CountedFile>(std::move(file), *this);
  }
  bool sync_directory(std::string_view name) override {
    ++syncs_;
    return real_.sync_directory(name);
  }
  bool sync_files(const std::vector<platform::File*>& files) override {
    std::vector<platform::File*> real_files;
    for (platform::File* f : files) {
      auto* counted = dynamic_cast<CountedFile*>(f);
      real_files.push_back(counted ? &counted->real() : f);
    }
    if (!real_files.empty()) ++syncs_;
    return real_.sync_files(real_files);
  }
  long syncs() const { return syncs_; }
  long reads() const { return reads_; }
  long writes() const { return writes_; }

 private:
  class CountedFile : public rd::test::ForwardingFile {
   public:
    CountedFile(std::unique_ptr<platform::File> inner, SyncCountingFileSystem& counts)
        : ForwardingFile(std::move(inner)), counts_(counts) {}
    platform::File& real() { return inner(); }
    bool sync() override {
      ++counts_.syncs_;
      return ForwardingFile::sync();
    }
    int64_t read_at(uint64_t offset, void* bytes, size_t length) override {
      ++counts_.reads_;
      return ForwardingFile::read_at(offset, bytes, length);
    }
    bool write_at(uint64_t offset, const void* bytes, size_t length) override {
      ++counts_.writes_;
      return ForwardingFile::write_at(offset, bytes, length);
    }
    bool append(const void* bytes, size_t length) override {
      ++counts_.writes_;
      return ForwardingFile::append(bytes, length);
    }

   private:
    SyncCountingFileSystem& counts_;
  };

  long syncs_ = 0;
  long reads_ = 0;
  long writes_ = 0;
};

}  // namespace rd::bench
