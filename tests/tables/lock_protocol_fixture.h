// Fixture of the lock protocol tests: a table of ten records and an index file, opened with a
// chosen lock layout, and a way to tell whether an operation is granted, refused or waits while
// another process holds a lock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

class LockProtocol : public TableTest {
 protected:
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

  // Runs `op` on a thread: Granted/Refused when it ends at once with true/false; Waits when it is
  // still blocked while the probe holds its lock, and then ends once `release` ran.
  static Result attempt(const std::function<bool()>& op, const std::function<void()>& release) {
    std::atomic<int> state{0};  // 0 running, 1 true, 2 false
    std::thread worker([&] { state = op() ? 1 : 2; });
    for (int i = 0; i < 50 && state == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (state != 0) {
      worker.join();
      release();
      return state == 1 ? Result::Granted : Result::Refused;
    }
    release();
    worker.join();
    EXPECT_EQ(state, 1) << "a waiting operation must succeed once the lock is released";
    return Result::Waits;
  }
};

}  // namespace rd::test
