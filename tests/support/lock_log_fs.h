// A file system over another that logs every byte-range lock call made on the files it opened:
// which file, the range, the kind and whether the call waits. Tests read what the code asked of
// the system, call by call, and compare it with the positions agreed with other programs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "support/forwarding_fs.h"

namespace rd::test {

class LockLogFileSystem : public ForwardingFileSystem {
 public:
  struct Call {
    std::string file;  // the name as opened, normalized
    uint64_t offset = 0;
    uint64_t length = 0;
    platform::LockKind kind = platform::LockKind::Shared;
    platform::LockWait wait = platform::LockWait::FailAtOnce;
  };

  explicit LockLogFileSystem(platform::FileSystem& real) : ForwardingFileSystem(real) {}

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    auto file = real_.open(name, mode, share, status);
    if (!file) return file;
    return std::make_unique<LoggingFile>(std::move(file), platform::normalize_file_name(name),
                                         calls);
  }

  std::vector<Call> calls;  // in the order made, unlocks left out

 private:
  class LoggingFile : public ForwardingFile {
   public:
    LoggingFile(std::unique_ptr<platform::File> f, std::string name, std::vector<Call>& calls)
        : ForwardingFile(std::move(f)), name_(std::move(name)), calls_(calls) {}
    bool lock(uint64_t o, uint64_t n, platform::LockKind k, platform::LockWait w) override {
      calls_.push_back({name_, o, n, k, w});
      return ForwardingFile::lock(o, n, k, w);
    }

   private:
    std::string name_;
    std::vector<Call>& calls_;
  };
};

}  // namespace rd::test
