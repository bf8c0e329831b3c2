// The lock protocol against forked processes: share modes of a table held by another process,
// and two processes appending to one shared table while a reader counts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tables/lock_protocol_fixture.h"

namespace rd::test {
namespace {

using tables::Value;

// A forked child holds t.dbf shared in the first round and exclusive in the second. Our exclusive
// open must fail in both rounds, our shared open only in the second.
TEST_F(LockProtocol, ShareModesAgainstAnotherProcess) {
  for (bool probe_exclusive : {false, true}) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto f = platform::real_file_system().open(
          "t.dbf", platform::OpenMode::ReadWrite,
          probe_exclusive ? platform::Share::Exclusive : platform::Share::Shared);
      char c = f ? 'y' : 'n';
      // The byte is sent after the open, so the parent tries nothing before the share mode is
      // held; pause then keeps the handle open until the kill.
      if (write(ready[1], &c, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    env_.set_neterr(false);
    EXPECT_EQ(tables::open_table(env_, "t", "", true), nullptr);
    EXPECT_TRUE(env_.neterr());
    env_.set_neterr(false);
    EXPECT_EQ(tables::open_table(env_, "t", "", false) != nullptr, !probe_exclusive);
    EXPECT_EQ(env_.neterr(), probe_exclusive);
    // The child's death closes its handle and ends its share mode; waitpid makes sure of that
    // before the next round.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
  }
  EXPECT_TRUE(errors_.empty()) << error_texts();
  // And the other way round: while we hold it exclusively, another process cannot open it.
  auto mine = tables::open_table(env_, "t", "", true);
  ASSERT_TRUE(mine);
  pid_t pid = fork();
  if (pid == 0) {
    platform::OpenStatus status;
    auto f = platform::real_file_system().open("t.dbf", platform::OpenMode::ReadWrite,
                                               platform::Share::Shared, &status);
    // The exit code carries the verdict: an open that fails for a reason other than a sharing
    // conflict counts as a failure too.
    _exit(!f && status == platform::OpenStatus::SharingConflict ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LockProtocol, AppendsOfTwoProcessesInterleaveWithoutLoss) {
  const int kEach = 150;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      tables::TableEnv env(platform::real_file_system(), clock_, nullptr);
      auto t = tables::open_table(env, "t", "", false);
      for (int i = 0; i < kEach; ++i) {
        bool ok = false;
        while (!ok) {
          env.set_neterr(false);
          ok = t->append_blank();
        }
        // append_blank leaves the new record locked, so the name is in place before the other
        // child can lock that record.
        if (!t->replace("NAME", Value::C(std::string(1, 'A' + c) + std::to_string(i)))) _exit(2);
        t->unlock();
      }
      _exit(0);
    }
  }
  // Meanwhile a shared reader counts every record as soon as the file has grown by it.
  auto reader = tables::open_table(env_, "t", "", false);
  uint32_t last = 0;
  for (int i = 0; i < 200; ++i) {
    uint32_t n = reader->record_count();
    EXPECT_GE(n, last);
    last = n;
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> names;
  // Records 1 to 10 are the blanks from SetUp. The names run from "A0" to "B149", at most four
  // characters, so a lost or overwritten append leaves fewer than 300 distinct ones.
  for (reader->go_to(11); !reader->eof(); reader->skip()) {
    names.insert(reader->get_string("NAME").substr(0, 4));
  }
  EXPECT_EQ(reader->record_count(), 10u + 2 * kEach);
  EXPECT_EQ(names.size(), 2u * kEach);
  std::string b = file_bytes("t.dbf");
  // 162 header bytes and 310 records of 28 make 8842, with no end byte after the last record.
  EXPECT_EQ(b.size(), 32u + 4 * 32 + 2 + (10 + 2 * kEach) * 28u);
  EXPECT_EQ(static_cast<unsigned char>(b[4]) | static_cast<unsigned char>(b[5]) << 8,
            10 + 2 * kEach);
}

}  // namespace
}  // namespace rd::test
