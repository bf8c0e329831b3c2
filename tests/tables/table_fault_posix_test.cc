// Interrupted writes: a station killed in the middle of a shared append (a forked child that ends
// at the Nth write, whole or torn) loses no record that was whole before it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tables/table_fault_fixture.h"

namespace rd::test {
namespace {

using tables::Value;

TEST_F(Faults, AKilledSharedAppendLosesNoWholeRecord) {
  for (int nth = 1; nth <= 8; ++nth) {
    for (auto fault : {FaultFileSystem::Fault::Kill, FaultFileSystem::Fault::TornKill}) {
      ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
      ASSERT_TRUE(append_named(env_, false, 2));
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        FaultFileSystem faulty(platform::real_file_system());
        tables::TableEnv env(faulty, clock_, nullptr);
        faulty.arm(nth, fault);
        auto t = tables::open_table(env, "t", "", false);
        bool ok = t && t->append_blank() && t->replace("NAME", Value::C("R3"));
        _exit(ok ? 0 : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      // The two earlier records are always there; the third is blank, named or absent.
      std::string shared = names(false), exclusive = names(true);
      EXPECT_EQ(shared.substr(0, 4), "R1R2") << nth;
      EXPECT_EQ(exclusive.substr(0, 4), "R1R2") << nth;
      EXPECT_TRUE(errors_.empty()) << nth << error_texts();
      errors_.clear();
    }
  }
}

}  // namespace
}  // namespace rd::test
