// A file system over another that counts what goes through the files it opened: the calls that
// read and write, the bytes read and written, and the flushes to the disk asked for (each
// File::sync, each folder sync, and each FileSystem::sync_files call, which flushes the files'
// one disk once where they share it, as the files of a test or benchmark do). sync_files hands
// the file system below the files it opened, so it flushes as it does for the program.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/forwarding_fs.h"

namespace rd::test {

class CountingFileSystem : public ForwardingFileSystem {
 public:
  explicit CountingFileSystem(platform::FileSystem& real = platform::real_file_system())
      : ForwardingFileSystem(real) {}

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    auto file = real_.open(name, mode, share, status);
    if (!file) return file;
    return std::make_unique<CountedFile>(std::move(file), *this);
  }
  bool sync_directory(std::string_view name) override {
    ++syncs;
    return real_.sync_directory(name);
  }
  bool sync_files(const std::vector<platform::File*>& files) override {
    std::vector<platform::File*> below;
    for (platform::File* f : files) {
      auto* counted = dynamic_cast<CountedFile*>(f);
      below.push_back(counted ? &counted->below() : f);
    }
    if (!below.empty()) ++syncs;
    return real_.sync_files(below);
  }

  int64_t reads = 0, writes = 0;              // calls
  int64_t bytes_read = 0, bytes_written = 0;  // bytes
  int64_t syncs = 0;                          // flushes to the disk

 private:
  class CountedFile : public ForwardingFile {
   public:
    CountedFile(std::unique_ptr<platform::File> f, CountingFileSystem& fs)
        : ForwardingFile(std::move(f)), fs_(fs) {}
    platform::File& below() { return inner(); }
    int64_t read_at(uint64_t o, void* b, size_t n) override {
      ++fs_.reads;
      const int64_t got = ForwardingFile::read_at(o, b, n);
      if (got > 0) fs_.bytes_read += got;
      return got;
    }
    bool write_at(uint64_t o, const void* d, size_t n) override {
      ++fs_.writes;
      fs_.bytes_written += static_cast<int64_t>(n);
      return ForwardingFile::write_at(o, d, n);
    }
    bool append(const void* d, size_t n) override {
      ++fs_.writes;
      fs_.bytes_written += static_cast<int64_t>(n);
      return ForwardingFile::append(d, n);
    }
    bool sync() override {
      ++fs_.syncs;
      return ForwardingFile::sync();
    }

   private:
    CountingFileSystem& fs_;
  };
};

}  // namespace rd::test
