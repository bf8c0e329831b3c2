// Failed writes: each is reported, and the table stays readable with every record that was whole.
#include <gtest/gtest.h>

#include "tables/table_fault_fixture.h"

namespace rd::test {
namespace {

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

}  // namespace
}  // namespace rd::test
