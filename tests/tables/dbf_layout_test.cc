// Byte-exact layout of the table files we write: header, descriptors, records, end byte.
#include <gtest/gtest.h>

#include "tables/dbf_table.h"
#include "tables/field_codec.h"
#include "tables/table_fixture.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

using tables::FieldDef;
using tables::Value;

// The tests write tables through the library, then read the raw file back and compare it byte by
// byte with offsets worked out by hand. They also cover how the record count follows from the
// file's length, how numbers are rounded to fit a field, and which values and field lists are
// refused. The small readers below take numbers out of the bytes, and refusals are checked through
// the errors collected in errors_. A table under exclusive use is released or flushed before its
// file is read.
std::vector<FieldDef> register_fields() {
  return {{"PKASA", 'C', 2, 0},    {"POPIS", 'C', 26, 0},   {"PPREDKOSC", 'N', 5, 0},
          {"PPORT", 'N', 2, 0},    {"PSKOK", 'C', 1, 0},    {"PMASTER", 'C', 2, 0},
          {"PSLAVE", 'C', 2, 0},   {"POD", 'C', 13, 0},     {"PDO", 'C', 13, 0},
          {"PMAG", 'C', 4, 0},     {"PIL_PROB", 'N', 1, 0}, {"PPOL_ZN", 'N', 1, 0},
          {"PTYP_KASY", 'C', 1, 0}};
}

// The cast keeps bytes from 0x80 up positive where char is signed, and at() throws on a file that
// is too short.
unsigned u8(const std::string& s, size_t i) { return static_cast<unsigned char>(s.at(i)); }
// Low byte first: the bytes 44 and 1 give 44 + 256 = 300.
unsigned u16(const std::string& s, size_t i) { return u8(s, i) | u8(s, i + 1) << 8; }
unsigned u32(const std::string& s, size_t i) { return u16(s, i) | u16(s, i + 2) << 16; }

using DbfLayout = TableTest;

TEST_F(DbfLayout, NewRegisterTableIsHeaderPlusEndByte) {
  ASSERT_TRUE(tables::create_table(env_, "RD5471.DBF", register_fields()));
  std::string b = file_bytes("rd5471.dbf");  // the name is used in lower case
  // A header of 32 bytes, 32 for each of the 13 fields and 2 closing bytes: 450.
  const size_t header_length = 32 + 32 * 13 + 2;
  ASSERT_EQ(b.size(), header_length + 1);
  EXPECT_EQ(u8(b, 0), 0x03u);
  EXPECT_EQ(u8(b, 1), 124u);  // 2024 - 1900
  EXPECT_EQ(u8(b, 2), 5u);
  EXPECT_EQ(u8(b, 3), 15u);
  EXPECT_EQ(u32(b, 4), 0u);
  EXPECT_EQ(u16(b, 8), header_length);
  // The field lengths add up to 73, and the deletion mark adds one byte.
  EXPECT_EQ(u16(b, 10), 74u);
  EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
  // Third descriptor: PPREDKOSC N 5 0.
  std::string d = b.substr(32 + 2 * 32, 32);
  // The name takes 11 bytes, here 9 letters and 2 zeros. The explicit length keeps the zeros in
  // the expected string.
  EXPECT_EQ(d.substr(0, 11), std::string("PPREDKOSC\0\0", 11));
  EXPECT_EQ(d[11], 'N');
  EXPECT_EQ(u8(d, 16), 5u);
  EXPECT_EQ(u8(d, 17), 0u);
  EXPECT_EQ(d.substr(18), std::string(14, '\0'));
  // The two bytes that close the header, then the end byte, with no records between.
  EXPECT_EQ(b.substr(b.size() - 3), std::string("\x0D\x00\x1A", 3));
}

TEST_F(DbfLayout, LongCharacterFieldKeepsHighByteInDecimals) {
  ASSERT_TRUE(tables::create_table(env_, "long", {{"TEXT", 'C', 300, 0}}));
  std::string b = file_bytes("long.dbf");
  // The length 300 does not fit one byte: 300 = 1 * 256 + 44, with 44 in the length byte and 1 in
  // the decimals byte.
  EXPECT_EQ(u8(b, 32 + 16), 44u);
  EXPECT_EQ(u8(b, 32 + 17), 1u);
  EXPECT_EQ(u16(b, 10), 301u);
  auto t = tables::open_table(env_, "long", "", true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->fields()[0].length, 300);
  ASSERT_TRUE(t->append_blank());
  // The value has 301 characters for a field of 300. The last one is cut without an error, unlike
  // a number that is too wide.
  ASSERT_TRUE(t->replace("TEXT", Value::C(std::string(299, 'x') + "yz")));
  EXPECT_EQ(t->get_string("text"), std::string(299, 'x') + "y");
}

TEST_F(DbfLayout, ExclusiveUseEndsWithEndByteAndCutsThere) {
  ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
  {
    auto t = tables::open_table(env_, "t", "", true);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", Value::C("ABC")));
    ASSERT_TRUE(t->replace("QTY", Value::N(1.5_dec)));
    ASSERT_TRUE(t->replace("DAY", Value::D(platform::julian_from_ymd(2023, 12, 1))));
    ASSERT_TRUE(t->replace("OK", Value::L(true)));
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->delete_record());
  }
  std::string b = file_bytes("t.dbf");
  // The header is 162 bytes and a record 28, so two records and the end byte make 219.
  const size_t hl = 32 + 4 * 32 + 2, rl = 1 + 10 + 8 + 8 + 1;
  ASSERT_EQ(b.size(), hl + 2 * rl + 1);
  EXPECT_EQ(u32(b, 4), 2u);
  // Deletion mark, NAME filled up to 10 on the right, QTY set to the right in 8, DAY as year,
  // month and day, then OK.
  EXPECT_EQ(b.substr(hl, rl), " ABC           1.5020231201T");
  EXPECT_EQ(b.substr(hl + rl, rl), "*" + std::string(rl - 1, ' '));
  EXPECT_EQ(u8(b, b.size() - 1), 0x1Au);

  // Garbage past the end byte is cut at the next exclusive change.
  write_bytes("t.dbf", b + "junk");
  {
    auto t = tables::open_table(env_, "t", "", true);
    ASSERT_TRUE(t);
    // The open alone is not what is tested: a record is changed so that the file is written again.
    ASSERT_TRUE(t->go_to(1));
    ASSERT_TRUE(t->replace("NAME", Value::C("X")));
  }
  EXPECT_EQ(file_bytes("t.dbf").size(), hl + 2 * rl + 1);
}

TEST_F(DbfLayout, SharedAppendWritesNoEndByteAndCountsFromLength) {
  ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
  const size_t hl = 32 + 4 * 32 + 2, rl = 28;
  {
    auto t = tables::open_table(env_, "t", "", false);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", Value::C("one")));
    ASSERT_TRUE(t->append_blank());
    EXPECT_EQ(t->recno(), 2u);
    EXPECT_TRUE(t->is_locked(2));
    EXPECT_FALSE(t->is_locked(1));  // the append released the other record lock
  }
  std::string b = file_bytes("t.dbf");
  // 162 + 2 * 28 = 218, one byte less than after exclusive use.
  ASSERT_EQ(b.size(), hl + 2 * rl);  // the first append overwrote the end byte
  EXPECT_EQ(u32(b, 4), 2u);
  EXPECT_EQ(b.substr(hl, 4), " one");
  EXPECT_EQ(b.back(), ' ');

  // A header that undercounts (a station died between record and header write) loses nothing.
  b[4] = 1;
  // The header now says 1, but the length still holds (218 - 162) / 28 = 2 records. The opposite
  // case, an exclusive open of a file whose header counts more records than it holds, is a
  // corruption error in dbf_bad_input_test.cc.
  write_bytes("t.dbf", b);
  auto t = tables::open_table(env_, "t", "", true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->record_count(), 2u);
}

// The width covers the sign and the point as well as the digits. Rounding comes before the check:
// 99.995 with 2 decimals becomes 100.00, which needs 6 places and overflows a field of 5. A value
// that rounds to zero loses its minus sign, as -0.004 shows.
TEST_F(DbfLayout, NumbersRoundHalfAwayFromZeroAndOverflowWithStars) {
  struct Case {
    platform::Decimal value;
    int length, decimals;
    const char* stored;
    bool fits;
  } cases[] = {
      {1.005_dec, 8, 2, "    1.01", true},
      {-1.005_dec, 8, 2, "   -1.01", true},
      {2.5_dec, 5, 0, "    3", true},
      {-2.5_dec, 5, 0, "   -3", true},
      {0.125_dec, 6, 2, "  0.13", true},
      {-0.004_dec, 6, 2, "  0.00", true},
      {99999, 5, 0, "99999", true},
      {100000, 5, 0, "*****", false},
      {99.995_dec, 5, 2, "*****", false},
      {-9.99_dec, 5, 2, "-9.99", true},
      {1234567.891_dec, 12, 3, " 1234567.891", true},
      {0.30000000000000004_dec, 6, 1, "   0.3", true},  // a double sum's digits
      // Halves only in decimal, and a carry into a field that can just hold it.
      {0.215_dec, 6, 2, "  0.22", true},
      {0.465_dec, 6, 2, "  0.47", true},
      {4.065_dec, 6, 2, "  4.07", true},
      {2.675_dec, 6, 2, "  2.68", true},
      {-2.675_dec, 6, 2, " -2.68", true},
      {9.995_dec, 6, 2, " 10.00", true},
      {99999999999.995_dec, 15, 2, "100000000000.00", true},
      {99999999999.995_dec, 14, 2, "**************", false},
  };
  for (const Case& c : cases) {
    // Starting from false, a case that fits passes only if format_number sets the flag.
    bool fits = false;
    EXPECT_EQ(tables::format_number(c.value, c.length, c.decimals, &fits), c.stored)
        << c.value << " " << c.length << "," << c.decimals;
    EXPECT_EQ(fits, c.fits) << c.value;
  }
}

TEST_F(DbfLayout, TooWideNumberFillsStarsAndRaisesDataWidthError) {
  ASSERT_TRUE(tables::create_table(env_, "t", {{"N", 'N', 4, 1}}));
  auto t = tables::open_table(env_, "t", "", true);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append_blank());
  // 123.4 needs 5 places and the field has 4. The call returns false, yet the stars are stored in
  // the record.
  EXPECT_FALSE(t->replace("N", Value::N(123.4_dec)));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].subsystem, "TABLES");
  EXPECT_EQ(errors_[0].code, 1021);
  EXPECT_EQ(errors_[0].description, "Data width error");
  EXPECT_EQ(t->raw(0), "****");
#ifdef _WIN32
  t.reset();  // an exclusive open shuts every other reader out on Windows
#else
  // The table stays open here, so the change has to be flushed before the file is read.
  t->flush();
#endif
  // The field starts at byte 67: the header's 32, one descriptor of 32, 2 closing bytes and the
  // deletion mark.
  EXPECT_EQ(file_bytes("t.dbf").substr(32 + 32 + 2 + 1, 4), "****");
}

TEST_F(DbfLayout, MissingFieldAndWrongTypeAreRunTimeErrors) {
  ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
  auto t = tables::open_table(env_, "t", "", true);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->append_blank());
  EXPECT_FALSE(t->replace("QTY", Value::C("12")));
  // Only the error matters here, so the returned value is dropped.
  t->get("NOSUCH");
  ASSERT_EQ(errors_.size(), 2u) << error_texts();
  EXPECT_EQ(errors_[0].description, "Data type error");
  EXPECT_EQ(errors_[1].description, "Variable does not exist");
  // The refused text left the field blank, and a blank number reads as 0.
  EXPECT_EQ(t->get_number("QTY"), 0);
}

// In order: no fields, a name of 11 letters, a C field of length 0, an N field 21 wide, an N field
// whose 4 decimals and point leave no place for a whole digit, a date not 8 long, an unknown type,
// and two names that differ only in case.
TEST_F(DbfLayout, BadFieldListsAreRefused) {
  std::vector<std::vector<FieldDef>> bad = {
      {},
      {{"TOOLONGNAME", 'C', 5, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'N', 21, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'D', 6, 0}},
      {{"A", 'X', 1, 0}},
      {{"A", 'C', 1, 0}, {"a", 'C', 1, 0}},
  };
  for (const auto& fields : bad) {
    // Cleared for each list, so that the count below shows one error per refusal.
    errors_.clear();
    EXPECT_FALSE(tables::create_table(env_, "bad", fields));
    EXPECT_EQ(errors_.size(), 1u);
  }
}

}  // namespace
}  // namespace rd::test
