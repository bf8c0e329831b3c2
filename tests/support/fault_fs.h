// A FileSystem test double over a real one that counts writes (write_at, append, truncate) across
// all files it opened, and at the Nth write fails it, or kills the process (for crash tests run
// in a forked child), optionally after writing only the first half of the bytes (a torn write),
// or fails it and every later write (a full disk).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "support/forwarding_fs.h"

namespace rd::test {

class FaultFileSystem : public ForwardingFileSystem {
 public:
  enum class Fault { None, Fail, Kill, TornKill, Full };

  explicit FaultFileSystem(platform::FileSystem& real) : ForwardingFileSystem(real) {}

  // From now on, the `nth` write (1 = the next one) gets `fault`; later writes succeed again
  // (Fail), fail as well (Full) or never happen (Kill: the process ends with
  // _exit(kKilledExitCode)).
  void arm(int nth, Fault fault) {
    writes_ = 0;
    log_.clear();
    nth_ = nth;
    fault_ = fault;
  }
  // From now on every write to a file opened under the name `name` (its last component, without
  // regard to case) fails, as on a full disk: also the writes that flush it at the end.
  void fail_file(std::string name) { failing_file_ = std::move(name); }
  int writes() const { return writes_; }
  // Every write counted since arm(), in order: the file as opened, where, how many bytes, and
  // the file's length before it (a write below that length overwrites bytes in place).
  struct Write {
    std::string file;
    uint64_t offset = 0;
    size_t length = 0;
    int64_t size_before = 0;
  };
  const std::vector<Write>& log() const { return log_; }
  static constexpr int kKilledExitCode = 86;

  // Called by the wrapped files: true when this write must fail.
  bool before_write(platform::File& file, std::string_view name, uint64_t offset, const void* data,
                    size_t length);

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override;
  bool write_file(std::string_view name, std::string_view data) override;
  bool append_file(std::string_view name, std::string_view data) override;

 private:
  int writes_ = 0;
  std::vector<Write> log_;
  int nth_ = 0;
  Fault fault_ = Fault::None;
  std::string failing_file_;
};

}  // namespace rd::test
