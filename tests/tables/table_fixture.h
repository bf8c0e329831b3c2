// A table-layer test fixture: a temporary working directory, the real file system (or a double
// over it), a fake clock and an error hook that records every run-time error (and answers Default).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/runtime_error.h"
#include "support/fakes.h"
#include "tables/work_areas.h"

namespace rd::test {

class TableTest : public ::testing::Test {
 protected:
  TableTest() : TableTest(platform::real_file_system()) {}
  // The environment over `fs` (a double over the real file system) in place of the real one.
  explicit TableTest(platform::FileSystem& fs)
      : env_(fs, clock_, [this](const platform::RuntimeError& e) {
          errors_.push_back(e);
          return platform::ErrorAction::Default;
        }) {
    clock_.set_date(2024, 5, 15);
  }

  static std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write_bytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Descriptions of the recorded errors, joined, for assertions.
  std::string error_texts() const {
    std::string s;
    for (const auto& e : errors_) s += e.message() + "\n";
    return s;
  }
  bool has_error(const std::string& description) const {
    for (const auto& e : errors_) {
      if (e.description == description) return true;
    }
    return false;
  }

  static std::vector<tables::FieldDef> simple_fields() {
    return {{"NAME", 'C', 10, 0}, {"QTY", 'N', 8, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  }

  TempDir dir_;
  FakeClock clock_;
  std::vector<platform::RuntimeError> errors_;
  tables::TableEnv env_;
};

}  // namespace rd::test
