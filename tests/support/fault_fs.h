// A FileSystem test double over a real one that counts writes (write_at, append, truncate) across
// all files it opened, and at the Nth write fails it, or kills the process (for crash tests run
// in a forked child), optionally after writing only the first half of the bytes (a torn write),
// or fails it and every later write (a full disk). One file can also be made to fail at its open,
// its writes, its close or its removal, as a read-only file, a full disk, a network share or
// another user's file would. A failure it makes gives the system error it was told (ENOSPC
// unless told otherwise) as its reason.
//
// Power cuts: armed with PowerCut or TornPowerCut it keeps, from the arming on, what each write,
// create, rename and removal replaced, and at the Nth write puts back everything not yet made
// durable, newest first, as a machine that lost its power would show it, then ends the process
// like Kill. A file's bytes are durable once it was synced (File::sync, FileSystem::sync_files);
// a created, renamed or removed entry once its folder was (FileSystem::sync_directory). With
// TornPowerCut the Nth write itself lands half, on what is left, where the file reaches that far.
#pragma once

#include <errno.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "support/forwarding_fs.h"

namespace rd::test {

class FaultFileSystem : public ForwardingFileSystem {
 public:
  enum class Fault { None, Fail, Kill, TornKill, Full, PowerCut, TornPowerCut };

  explicit FaultFileSystem(platform::FileSystem& real) : ForwardingFileSystem(real) {}

  // From now on, the `nth` write (1 = the next one) gets `fault`; later writes succeed again
  // (Fail), fail as well (Full) or never happen (Kill: the process ends with
  // _exit(kKilledExitCode)).
  void arm(int nth, Fault fault) {
    writes_ = 0;
    log_.clear();
    nth_ = nth;
    fault_ = fault;
    undo_.clear();
  }
  // Where fail_file() makes the file fail.
  enum class Point {
    kOpen,    // every open for writing (create, read-write, append) is refused; reads still work
    kWrite,   // the `from_write`th write to it (1 = the first) and every later one
    kClose,   // every close reports an error (the writes before it seemed to succeed)
    kRemove,  // removing it, or renaming from or to its name, is refused
  };
  // From now on the file opened under the name `name` (its last component, without regard to
  // case) fails at `point` with the system error `err`; kWrite with the defaults is a full disk
  // for that file: also the writes that flush it at the end. Its writes are not counted by arm().
  void fail_file(std::string name, Point point = Point::kWrite, int err = ENOSPC,
                 int from_write = 1) {
    failing_file_ = std::move(name);
    failing_point_ = point;
    failing_errno_ = err;
    failing_from_ = from_write;
    failing_writes_ = 0;
  }
  // From now on a write the double fails (Fail, Full, fail_file's kWrite) first writes the first
  // half of its bytes, as a disk that fills up in the middle of a write does.
  void tear_failed_writes(bool tear = true) { tear_failed_ = tear; }
  // The system error the faults armed with arm() give (ENOSPC unless told otherwise).
  void set_fault_errno(int err) { fault_errno_ = err; }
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
  // Called with the number of each counted write (1 = the first since arm()) before the write
  // and its fault: what a test has happen at a given write, such as the system writing some
  // files back to the disk on its own.
  std::function<void(int)> before_counted_write;

  // Called by the wrapped files: the system error this write must fail with (0: it goes ahead).
  int before_write(platform::File& file, std::string_view name, uint64_t offset, const void* data,
                   size_t length);
  // Called by the wrapped files: the system error this close must report (0: none).
  int before_close(std::string_view name) const;
  // Called by the wrapped files: the bytes of `name` are durable now.
  void synced(std::string_view name);

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override;
  bool remove(std::string_view name) override;
  bool rename(std::string_view from, std::string_view to) override;
  bool write_file(std::string_view name, std::string_view data) override;
  bool append_file(std::string_view name, std::string_view data) override;
  bool make_directory(std::string_view name) override;
  bool sync_directory(std::string_view name) override;
  platform::FileError last_error() const override;

 private:
  // What a power cut puts back: the bytes a write replaced (and the file's length before it), or
  // a folder entry as it was before a create, rename or removal.
  struct Undo {
    enum class Kind { kBytes, kCreated, kRenamed, kRemoved, kMadeFolder };
    Undo(Kind k, std::string n, std::string o = {})
        : kind(k), name(std::move(n)), other(std::move(o)) {}
    Kind kind;
    std::string name;   // the file or folder as named by the program
    std::string other;  // kRenamed: the name it had before
    uint64_t offset = 0;
    std::string bytes;  // kBytes: the bytes replaced; kRenamed, kRemoved: the file's bytes
    int64_t size = -1;  // kBytes: the length before; kRenamed: the target's (-1: none)
  };
  bool cutting_power() const { return fault_ == Fault::PowerCut || fault_ == Fault::TornPowerCut; }
  void keep_bytes(platform::File& file, std::string_view name, uint64_t offset, size_t length,
                  bool truncating);
  // Whole content of `name` through the real file system; -1 size when missing.
  int64_t content_of(std::string_view name, std::string* out);
  [[noreturn]] void cut_power(std::string_view name, uint64_t offset, const void* data,
                              size_t length);

  // The system error this write must fail with (0: it goes ahead); before_write tears it.
  int write_fault(platform::File& file, std::string_view name, uint64_t offset, const void* data,
                  size_t length);
  bool is_failing_file(std::string_view name) const;
  // True (the reason kept) when removing or renaming `name` is to be refused.
  bool refused(std::string_view name);

  int writes_ = 0;
  std::vector<Write> log_;
  int nth_ = 0;
  Fault fault_ = Fault::None;
  int fault_errno_ = ENOSPC;
  std::string failing_file_;
  Point failing_point_ = Point::kWrite;
  int failing_errno_ = ENOSPC;
  int failing_from_ = 1;
  int failing_writes_ = 0;
  bool tear_failed_ = false;
  bool own_error_ = false;  // the latest failure was one of this double's (its reason in error_)
  std::vector<Undo> undo_;  // oldest first; only while a power cut is armed
};

}  // namespace rd::test
