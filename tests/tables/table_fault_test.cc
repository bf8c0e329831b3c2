// Failed and interrupted writes: the table stays readable and keeps every record that was whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fault_fs.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Value;

class Faults : public TableTest {
 protected:
  // Appends `n` records named "R<i>" through `env` in the given mode.
  static bool append_named(tables::TableEnv& env, bool exclusive, int n) {
    auto t = tables::open_table(env, "t", "", exclusive);
    if (!t) return false;
    bool ok = true;
    for (int i = 1; i <= n && ok; ++i) {
      ok = t->append_blank() && t->replace("NAME", Value::C("R" + std::to_string(i)));
    }
    return ok;
  }
  // Opens with the real file system; the names of the visible records.
  std::string names(bool exclusive) {
    auto t = tables::open_table(env_, "t", "", exclusive);
    if (!t) return "unopenable";
    std::string s;
    for (t->go_top(); !t->eof(); t->skip()) s += t->get_string("NAME").substr(0, 2);
    return s;
  }
};

TEST_F(Faults, EveryFailedWriteIsReportedAndLeavesAReadableTable) {
  for (bool exclusive : {true, false}) {
    for (int nth = 1; nth <= 12; ++nth) {
      ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
      FaultFileSystem faulty(platform::real_file_system());
      std::vector<platform::RuntimeError> seen;
      tables::TableEnv env(faulty, clock_, [&](const platform::RuntimeError& e) {
        seen.push_back(e);
        return platform::ErrorAction::Default;
      });
      faulty.arm(nth, FaultFileSystem::Fault::Fail);
      bool ok = append_named(env, exclusive, 3);
      std::string got = names(exclusive);
      if (faulty.writes() < nth) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, "R1R2R3");
        continue;
      }
      EXPECT_FALSE(seen.empty()) << nth;  // never a quiet failure
      // Each record there is whole: named as appended, or blank when its replace failed.
      EXPECT_LE(got.size(), 6u) << nth;
      for (size_t i = 0; i + 1 < got.size(); i += 2) {
        std::string want = "R" + std::to_string(i / 2 + 1);
        EXPECT_TRUE(got.substr(i, 2) == want || got.substr(i, 2) == "  ") << nth << " " << got;
      }
      EXPECT_TRUE(errors_.empty()) << error_texts();
    }
  }
}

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
