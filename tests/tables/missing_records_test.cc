// Tables shorter than their header's record count: each is reported as damage with the file, the
// offset of the first missing record and what the header promised, and nothing is appended to
// it; a record still being written at the end is no damage.
#include <gtest/gtest.h>

#include "tables/dbf_format.h"
#include "tables/table_fault_fixture.h"

namespace rd::test {
namespace {

using MissingRecords = Faults;

// One C field of 5: header length 66, record length 6; three records "R1".."R3" are written
// before each case rewrites the count and cuts the records.
struct Case {
  const char* what;
  uint32_t count;      // the record count put into the header
  size_t kept;         // bytes of records left after the header
  bool end_byte;       // an end byte after them
  std::string report;  // the corruption's operation text; empty: no damage
  bool exclusive_opens;
};

TEST_F(MissingRecords, ShortTablesAreReportedAndNeverAppendedTo) {
  const Case cases[] = {
      {"every record there", 3, 18, true, "", true},
      {"a record written but not yet counted", 3, 21, false, "", true},
      {"the last counted record still being written", 4, 21, false, "", false},
      {"a whole record missing", 4, 18, true,
       "t.dbf (the header counts 4 records (90 bytes), the file has 85 and ends before record 4, "
       "byte 84)",
       false},
      {"a record cut and the next ones missing", 5, 15, false,
       "t.dbf (the header counts 5 records (96 bytes), the file has 81 and ends inside record 3, "
       "byte 78)",
       false},
      {"no records at all", 2, 0, false,
       "t.dbf (the header counts 2 records (78 bytes), the file has 66 and ends before record 1, "
       "byte 66)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(tables::create_table(env_, "t", {{"NAME", 'C', 5, 0}}));
    ASSERT_TRUE(append_named(env_, true, 3));
    std::string bytes = file_bytes("t.dbf");
    ASSERT_EQ(bytes.size(), 66u + 18 + 1);
    uint8_t* count = reinterpret_cast<uint8_t*>(bytes.data()) + tables::dbf::kOffRecordCount;
    tables::dbf::put32(count, c.count);
    bytes.resize(66 + c.kept);
    if (c.end_byte) bytes += '\x1A';
    write_bytes("t.dbf", bytes);
    // Exclusive use has no other station writing: any record the header counts and the file
    // does not hold whole keeps the table closed.
    errors_.clear();
    EXPECT_EQ(tables::open_table(env_, "t", "", true) != nullptr, c.exclusive_opens);
    EXPECT_EQ(errors_.size(), c.exclusive_opens ? 0u : 1u) << error_texts();

    errors_.clear();
    auto shared = tables::open_table(env_, "t", "", false);
    ASSERT_TRUE(shared) << error_texts();  // the whole records stay readable
    EXPECT_EQ(shared->record_count(), c.kept / 6);
    const bool damaged = !c.report.empty();
    ASSERT_EQ(errors_.size(), damaged ? 1u : 0u) << error_texts();
    if (damaged) {
      EXPECT_EQ(errors_[0].description, "Corruption detected");
      EXPECT_EQ(errors_[0].operation, c.report);
    }

    EXPECT_EQ(shared->append_blank(), !damaged);
    shared->flush();
    if (damaged) {
      EXPECT_EQ(file_bytes("t.dbf"), bytes);  // not one byte written
      ASSERT_EQ(errors_.size(), 2u) << error_texts();
      EXPECT_EQ(errors_[1].operation, c.report);
      EXPECT_EQ(env_.last_corruption().offset, 66u + c.kept / 6 * 6);
    } else {
      EXPECT_EQ(file_bytes("t.dbf").size(), 66u + (c.kept / 6 + 1) * 6) << error_texts();
      EXPECT_TRUE(errors_.empty()) << error_texts();
    }
    shared.reset();
  }
}

}  // namespace
}  // namespace rd::test
