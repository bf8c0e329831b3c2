// Memory-variable files: the bytes written, and the additive restore.
#include "tables/mem_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "tables/table_errors.h"
#include "tables/table_fixture.h"
#include "tables/work_areas.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

using tables::Value;
using tables::VariableStore;

// Builds the 32-byte header in front of each value: the name from byte 0, the type at 11, two size
// bytes at 16 and 17, and zeros elsewhere. A name must stay within 11 bytes, or the type
// overwrites part of it.
std::string var_header(const char* name, unsigned char type, int b16, int b17) {
  std::string h(32, '\0');
  h.replace(0, std::strlen(name), name);
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h;
}
std::string le_double(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);  // this machine is little-endian, as the file
  return s;
}

using MemFile = TableTest;

// The expected bytes also fix what save_mem does on the way: the mask drops OTHER, the name j_ile
// is written in upper case, and the variables follow in the order they were set.
TEST_F(MemFile, SaveWritesMatchingVariablesExactly) {
  VariableStore vars;
  const int64_t day = platform::julian_from_ymd(2024, 5, 15);
  vars.set("J_NAZWA", Value::C("Ab"));
  vars.set("OTHER", Value::C("not saved"));
  vars.set("j_ile", Value::N(12.5_dec, 10, 2));
  vars.set("J_DATA", Value::D(day));
  vars.set("J_TAK", Value::L(true));
  vars.set("J_LONG", Value::C(std::string(300, 'x')));
  ASSERT_TRUE(tables::save_mem(env_.fs(), "parametr.mem", vars, "J_*"));
  // The type byte is the type letter plus 0x80, so 'C' (0x43) becomes 0xC3. A text's length counts
  // its closing zero: "Ab" gives 3, and 300 characters give 301 = 1 * 256 + 45, hence 45 and 1 for
  // J_LONG. The explicit string lengths keep the embedded zeros, which a plain literal would end
  // at.
  std::string expect = var_header("J_NAZWA", 0xC3, 3, 0) + std::string("Ab\0", 3) +
                       var_header("J_ILE", 0xCE, 10, 2) + le_double(12.5) +
                       var_header("J_DATA", 0xC4, 1, 0) + le_double(static_cast<double>(day)) +
                       var_header("J_TAK", 0xCC, 1, 0) + std::string("\x01", 1) +
                       var_header("J_LONG", 0xC3, 45, 1) + std::string(300, 'x') +
                       std::string("\0\x1A", 2);
  EXPECT_EQ(file_bytes("parametr.mem"), expect);
}

// Restoring replaces J_A, adds the other three saved variables and leaves KEEP alone, which makes
// five.
TEST_F(MemFile, RestoreIsAdditiveAndStopsAtADamagedTail) {
  VariableStore saved;
  saved.set("J_A", Value::C("file"));
  saved.set("J_B", Value::N(-3.25_dec, 8, 2));
  saved.set("J_C", Value::D(platform::julian_from_ymd(1999, 12, 31)));
  saved.set("J_D", Value::L(false));
  ASSERT_TRUE(tables::save_mem(env_.fs(), "x.mem", saved, "*"));

  VariableStore vars;
  vars.set("J_A", Value::C("old"));
  vars.set("KEEP", Value::N(7));
  ASSERT_TRUE(tables::restore_mem(env_.fs(), "x.mem", vars));
  EXPECT_EQ(vars.find("J_A")->str, "file");
  // The lookup ignores case, and the whole value is compared, so width and decimals must survive
  // the round trip as well.
  EXPECT_EQ(*vars.find("j_b"), Value::N(-3.25_dec, 8, 2));
  EXPECT_EQ(vars.find("J_C")->julian, platform::julian_from_ymd(1999, 12, 31));
  EXPECT_EQ(*vars.find("J_D"), Value::L(false));
  EXPECT_EQ(vars.find("KEEP")->num, 7);
  EXPECT_EQ(vars.all().size(), 5u);

  // Cut inside the third value: the first two are restored, nothing else is touched.
  std::string bytes = file_bytes("x.mem");
  // 112 bytes: J_A (32 + 5) and J_B (32 + 8) whole, then the header of J_C and 3 of its 8 value
  // bytes.
  write_bytes("cut.mem", bytes.substr(0, 32 + 5 + 32 + 8 + 32 + 3));
  VariableStore partial;
  // A damaged tail still returns true; the missing file at the end of this test returns false.
  ASSERT_TRUE(tables::restore_mem(env_.fs(), "cut.mem", partial));
  EXPECT_EQ(partial.all().size(), 2u);
  // An unknown type letter stops there too.
  bytes[32 + 5 + 11] = static_cast<char>(0xD8);
  // The changed byte, 48, is the type in the second header, so J_A alone is restored.
  write_bytes("odd.mem", bytes);
  VariableStore odd;
  ASSERT_TRUE(tables::restore_mem(env_.fs(), "odd.mem", odd));
  EXPECT_EQ(odd.all().size(), 1u);
  EXPECT_FALSE(tables::restore_mem(env_.fs(), "missing.mem", odd));
}

// A damaged memory file goes through the one corruption path: the error hook hears "Corruption
// detected" with the file and the offset where reading stopped, the environment keeps the damage,
// and what came before the damage stays restored. An intact file reports nothing.
TEST_F(MemFile, DamagedFileIsReportedAsCorruptionWithItsOffset) {
  VariableStore saved;
  saved.set("J_A", Value::C("file"));   // 32 + 5 bytes
  saved.set("J_B", Value::N(2, 8, 2));  // 32 + 8 bytes, from offset 37
  ASSERT_TRUE(tables::save_mem(env_.fs(), "x.mem", saved, "*"));
  const std::string whole = file_bytes("x.mem");
  std::string odd_kind = whole;
  odd_kind[37 + 11] = static_cast<char>(0xD8);
  // The offset is where the unreadable variable starts, not the exact bad byte: both damages to
  // J_B give 37. For the trailing junk it is the end mark itself, at 37 + 32 + 8 = 77, although
  // the junk starts at 78.
  const struct {
    const char* what;
    std::string bytes;
    size_t offset;  // where the damage lies; 0: none
    size_t restored;
  } cases[] = {
      {"intact", whole, 0, 2},
      {"cut inside the number", whole.substr(0, 37 + 32 + 3), 37, 1},
      {"unknown kind of variable", odd_kind, 37, 1},
      {"bytes after the end mark", whole + "junk", 77, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, errors_[0] would still be the report of an earlier case.
    errors_.clear();
    write_bytes("x.mem", c.bytes);
    VariableStore vars;
    tables::MemReadReport read;
    ASSERT_TRUE(tables::restore_mem(env_, "x.mem", vars, &read));
    EXPECT_EQ(vars.all().size(), c.restored);
    if (c.offset == 0) {
      EXPECT_TRUE(errors_.empty()) << error_texts();
      continue;
    }
    ASSERT_EQ(errors_.size(), 1u) << error_texts();
    EXPECT_EQ(errors_[0].code, tables::error_code::kCorruption);
    EXPECT_EQ(errors_[0].description, "Corruption detected");
    EXPECT_FALSE(errors_[0].can_retry);
    EXPECT_NE(errors_[0].operation.find("x.mem ("), std::string::npos) << errors_[0].operation;
    EXPECT_NE(errors_[0].operation.find("byte " + std::to_string(c.offset) + ")"),
              std::string::npos)
        << errors_[0].operation;
    EXPECT_EQ(env_.last_corruption().file, "x.mem");
    EXPECT_EQ(env_.last_corruption().offset, c.offset);
    // The same reason reaches the caller's report and the environment.
    EXPECT_EQ(env_.last_corruption().reason, read.reason);
    EXPECT_FALSE(read.reason.empty());
  }
  // The environment's count runs on across the cases: three of the four are damaged.
  EXPECT_EQ(env_.corruptions(), 3);
}

}  // namespace
}  // namespace rd::test
