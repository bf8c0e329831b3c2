// A file system over the real one that counts the flushes to the disk the program asks for: each
// File::sync, each folder sync, and each file-system flush of FileSystem::sync_files (the files a
// benchmark writes sit in one working folder on one disk, so a call flushes once there). The
// files it opens are wrapped so that their syncs are seen; sync_files hands the real file system
// the real files, so it flushes as it does for the program.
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
    return std::make_unique<CountedFile>(std::move(file), syncs_);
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

 private:
  class CountedFile : public rd::test::ForwardingFile {
   public:
    CountedFile(std::unique_ptr<platform::File> inner, long& syncs)
        : ForwardingFile(std::move(inner)), syncs_(syncs) {}
    platform::File& real() { return inner(); }
    bool sync() override {
      ++syncs_;
      return ForwardingFile::sync();
    }

   private:
    long& syncs_;
  };

  long syncs_ = 0;
};

}  // namespace rd::bench
