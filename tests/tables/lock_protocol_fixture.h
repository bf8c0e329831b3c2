// Fixture of the lock protocol tests: a table of ten records and an index file, opened with a
// chosen lock layout, and a way to tell whether an operation is granted, refused or waits while
// another process holds a lock. That an operation waits is reported by the operation itself: its
// files are reached through a file system that, before a lock call that would wait, asks for the
// same lock without waiting and reports when that is refused.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "support/forwarding_fs.h"
#include "tables/dbf_table.h"
#include "tables/lock_layout.h"
#include "tables/lock_probe.h"
#include "tables/table_fixture.h"

namespace rd::test {

constexpr uint64_t kShareByte = platform::kShareModeByte;

enum class Result { Granted, Refused, Waits };

inline const char* name(Result r) {
  return r == Result::Granted ? "granted" : r == Result::Refused ? "refused" : "waits";
}

// What an operation running on another thread has reported: that one of its lock calls found the
// range held and now waits, and that it ended (with true or false).
class Progress {
 public:
  void reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    blocked_ = false;
    ended_ = false;
    ok_ = false;
  }
  void blocked() {
    std::lock_guard<std::mutex> hold(mutex_);
    blocked_ = true;
    changed_.notify_all();
  }
  void ended(bool ok) {
    std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    ok_ = ok;
    changed_.notify_all();
  }
  // Waits until the operation ended or (when `or_blocked`) reported a wait, for at most `ceiling`
  // (which only bounds a hang). True when one of them happened.
  bool wait(bool or_blocked, std::chrono::seconds ceiling) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, ceiling, [&] { return ended_ || (or_blocked && blocked_); });
  }
  bool has_blocked() {
    std::lock_guard<std::mutex> hold(mutex_);
    return blocked_;
  }
  bool has_ended() {
    std::lock_guard<std::mutex> hold(mutex_);
    return ended_;
  }
  bool ok() {
    std::lock_guard<std::mutex> hold(mutex_);
    return ok_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ = false;
  bool ended_ = false;
  bool ok_ = false;
};

// The real file system, whose files report to `progress` when a lock call that waits until
// granted cannot be granted at once. The call then waits as asked.
class BlockReportingFileSystem : public ForwardingFileSystem {
 public:
  BlockReportingFileSystem(platform::FileSystem& real, Progress& progress)
      : ForwardingFileSystem(real), progress_(progress) {}

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::Share share,
                                       platform::OpenStatus* status = nullptr) override {
    auto file = real_.open(name, mode, share, status);
    if (!file) return file;
    return std::make_unique<ReportingFile>(std::move(file), progress_);
  }

 private:
  class ReportingFile : public ForwardingFile {
   public:
    ReportingFile(std::unique_ptr<platform::File> f, Progress& progress)
        : ForwardingFile(std::move(f)), progress_(progress) {}
    bool lock(uint64_t o, uint64_t n, platform::LockKind k, platform::LockWait w) override {
      if (w == platform::LockWait::UntilGranted) {
        if (ForwardingFile::lock(o, n, k, platform::LockWait::FailAtOnce)) return true;
        progress_.blocked();
      }
      return ForwardingFile::lock(o, n, k, w);
    }

   private:
    Progress& progress_;
  };

  Progress& progress_;
};

// Made before the table fixture, whose environment reaches the files through it.
struct BlockReporting {
  Progress progress_;
  BlockReportingFileSystem reporting_fs_{platform::real_file_system(), progress_};
};

class LockProtocol : protected BlockReporting, public TableTest {
 protected:
  LockProtocol() : TableTest(reporting_fs_) {}

  // Ten records; the table and an index file (any file serves for the index locks).
  void SetUp() override {
    ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
    auto t = tables::open_table(env_, "t", "", true);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(t->append_blank());
    write_bytes("t.ntx", std::string(1024, '\0'));
  }

  std::unique_ptr<tables::Table> open(tables::LockPositions p) {
    tables::DbfOptions options;
    options.positions = p;
    return tables::open_dbf(env_, "t", "", false, options);
  }

  // Runs `op`, whose files are reached through env_, on a thread while another process holds a
  // lock that `release` gives back. Granted/Refused: it ended with true/false before the release.
  // Waits: one of its lock calls found the range held, it has not ended while the lock was held,
  // and it ends with true once `release` ran. The ceiling only bounds a hang; nothing is decided
  // by how long anything takes, except that an operation neither ending nor reaching a waiting
  // lock call within the ceiling counts as waiting too (it waits some other way).
  Result attempt(const std::function<bool()>& op, const std::function<void()>& release) {
    constexpr std::chrono::seconds kCeiling{30};
    progress_.reset();
    std::thread worker([&] { progress_.ended(op()); });
    progress_.wait(/*or_blocked=*/true, kCeiling);
    if (progress_.has_ended() && !progress_.has_blocked()) {
      worker.join();
      release();
      return progress_.ok() ? Result::Granted : Result::Refused;
    }
    EXPECT_FALSE(progress_.has_ended()) << "ended while another process held what it waits for";
    release();
    if (!progress_.wait(/*or_blocked=*/false, kCeiling)) {
      // The thread uses this frame: it cannot be left behind, and joining it would hang.
      std::fprintf(stderr, "a waiting operation has not ended %lld s after the release\n",
                   static_cast<long long>(kCeiling.count()));
      std::abort();
    }
    worker.join();
    EXPECT_TRUE(progress_.ok()) << "a waiting operation must succeed once the lock is released";
    return Result::Waits;
  }
};

}  // namespace rd::test
