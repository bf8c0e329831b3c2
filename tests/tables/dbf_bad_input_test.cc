// Damaged table files: each ends in "Corruption detected" through the error hook, never a crash
// or a read outside the file.
#include <gtest/gtest.h>

#include "tables/dbf_format.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

// A table header by hand: version, count, header length, record length, then descriptors.
std::string header(uint8_t version, uint32_t count, uint16_t header_length,
                   uint16_t record_length) {
  std::string h(32, '\0');
  h[0] = static_cast<char>(version);
  h[1] = 124, h[2] = 5, h[3] = 15;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(count >> (8 * i));
  h[8] = static_cast<char>(header_length), h[9] = static_cast<char>(header_length >> 8);
  h[10] = static_cast<char>(record_length), h[11] = static_cast<char>(record_length >> 8);
  return h;
}
std::string field(const char* name, char type, int length) {
  std::string d(32, '\0');
  d.replace(0, std::string(name).size(), name);
  d[11] = type;
  d[16] = static_cast<char>(length);
  return d;
}
const std::string kEnd("\x0D\x00", 2);

using BadInput = TableTest;

TEST_F(BadInput, DamagedHeadersAreCorruptionErrors) {
  // One C field of 5: header length 66, record length 6.
  const std::string good = header(0x03, 1, 66, 6) + field("NAME", 'C', 5) + kEnd + " hello\x1A";
  std::string many;  // 2000 descriptors: more fields than any table has
  for (int i = 0; i < 2000; ++i) many += field("F", 'C', 1);
  struct Case {
    const char* what;
    std::string bytes;
    bool exclusive;
  } cases[] = {
      {"empty file", "", false},
      {"truncated header", good.substr(0, 20), false},
      {"header cut inside the descriptors", good.substr(0, 50), false},
      {"unknown version byte", std::string("\x41") + good.substr(1), false},
      {"header length beyond the file", header(0x03, 0, 4000, 6) + field("NAME", 'C', 5) + kEnd,
       false},
      {"header length too small", header(0x03, 0, 33, 6) + field("NAME", 'C', 5) + kEnd, false},
      {"record length does not fit the fields",
       header(0x03, 0, 66, 9) + field("NAME", 'C', 5) + kEnd, false},
      {"field longer than the record", header(0x03, 0, 66, 3) + field("NAME", 'C', 5) + kEnd,
       false},
      {"field of length 0", header(0x03, 0, 66, 1) + field("NAME", 'C', 0) + kEnd, false},
      {"no fields", header(0x03, 0, 34, 1) + kEnd, false},
      {"no terminator", header(0x03, 0, 64, 6) + field("NAME", 'C', 5), false},
      {"absurd field count", header(0x03, 0, 65535, 2001) + many + std::string(1000, 'x'), false},
      {"count beyond the records (exclusive)",
       header(0x03, 5, 66, 6) + field("NAME", 'C', 5) + kEnd + " hello\x1A", true},
  };
  for (const Case& c : cases) {
    errors_.clear();
    write_bytes("bad.dbf", c.bytes);
    auto t = tables::open_table(env_, "bad", "", c.exclusive);
    EXPECT_EQ(t, nullptr) << c.what;
    ASSERT_EQ(errors_.size(), 1u) << c.what << "\n" << error_texts();
    EXPECT_EQ(errors_[0].code, 1012) << c.what;
    EXPECT_EQ(errors_[0].description, "Corruption detected") << c.what;
    EXPECT_NE(errors_[0].operation.find("bad.dbf"), std::string::npos) << c.what;
  }
}

TEST_F(BadInput, KnownVersionsOpenAndPartialRecordsAreNotCounted) {
  for (uint8_t version : {0x03, 0x30, 0x83, 0xF5}) {
    errors_.clear();
    // Shared: two whole records and half of a third, whatever the header says.
    write_bytes("v.dbf",
                header(version, 9, 66, 6) + field("NAME", 'C', 5) + kEnd + " hello*gone  hal");
    auto t = tables::open_table(env_, "v", "", false);
    ASSERT_TRUE(t) << int(version) << error_texts();
    EXPECT_EQ(t->record_count(), 2u);
    t->go_top();
    EXPECT_EQ(t->get_string("NAME"), "hello");
    t->skip();
    EXPECT_TRUE(t->eof());  // record 2 is deleted, record 3 is not there
  }
}

TEST_F(BadInput, UnreadableFieldTextsReadAsEmptyValues) {
  write_bytes("f.dbf", header(0x03, 1, 130, 15) + field("N", 'N', 5) + field("D", 'D', 8) +
                           field("L", 'L', 1) + kEnd + " 1x2.320241399?\x1A");
  auto t = tables::open_table(env_, "f", "", false);
  ASSERT_TRUE(t) << error_texts();
  EXPECT_EQ(t->get_number("N"), 0);  // "1x2.3" is not a number
  EXPECT_EQ(t->get_date("D"), 0);    // month 13
  EXPECT_FALSE(t->get_logical("L"));
  EXPECT_TRUE(errors_.empty()) << error_texts();
}

}  // namespace
}  // namespace rd::test
