// Memory-variable files: the bytes written, and the additive restore.
#include "tables/mem_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Value;
using tables::VariableStore;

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

TEST_F(MemFile, SaveWritesMatchingVariablesExactly) {
  VariableStore vars;
  const int64_t day = platform::julian_from_ymd(2024, 5, 15);
  vars.set("J_NAZWA", Value::C("Ab"));
  vars.set("OTHER", Value::C("not saved"));
  vars.set("j_ile", Value::N(12.5, 10, 2));
  vars.set("J_DATA", Value::D(day));
  vars.set("J_TAK", Value::L(true));
  vars.set("J_LONG", Value::C(std::string(300, 'x')));
  ASSERT_TRUE(tables::save_mem(env_.fs(), "parametr.mem", vars, "J_*"));
  std::string expect = var_header("J_NAZWA", 0xC3, 3, 0) + std::string("Ab\0", 3) +
                       var_header("J_ILE", 0xCE, 10, 2) + le_double(12.5) +
                       var_header("J_DATA", 0xC4, 1, 0) + le_double(static_cast<double>(day)) +
                       var_header("J_TAK", 0xCC, 1, 0) + std::string("\x01", 1) +
                       var_header("J_LONG", 0xC3, 45, 1) + std::string(300, 'x') +
                       std::string("\0\x1A", 2);
  EXPECT_EQ(file_bytes("parametr.mem"), expect);
}

TEST_F(MemFile, RestoreIsAdditiveAndStopsAtADamagedTail) {
  VariableStore saved;
  saved.set("J_A", Value::C("file"));
  saved.set("J_B", Value::N(-3.25, 8, 2));
  saved.set("J_C", Value::D(platform::julian_from_ymd(1999, 12, 31)));
  saved.set("J_D", Value::L(false));
  ASSERT_TRUE(tables::save_mem(env_.fs(), "x.mem", saved, "*"));

  VariableStore vars;
  vars.set("J_A", Value::C("old"));
  vars.set("KEEP", Value::N(7));
  ASSERT_TRUE(tables::restore_mem(env_.fs(), "x.mem", vars));
  EXPECT_EQ(vars.find("J_A")->str, "file");
  EXPECT_EQ(*vars.find("j_b"), Value::N(-3.25, 8, 2));
  EXPECT_EQ(vars.find("J_C")->julian, platform::julian_from_ymd(1999, 12, 31));
  EXPECT_EQ(*vars.find("J_D"), Value::L(false));
  EXPECT_EQ(vars.find("KEEP")->num, 7);
  EXPECT_EQ(vars.all().size(), 5u);

  // Cut inside the third value: the first two are restored, nothing else is touched.
  std::string bytes = file_bytes("x.mem");
  write_bytes("cut.mem", bytes.substr(0, 32 + 5 + 32 + 8 + 32 + 3));
  VariableStore partial;
  ASSERT_TRUE(tables::restore_mem(env_.fs(), "cut.mem", partial));
  EXPECT_EQ(partial.all().size(), 2u);
  // An unknown type letter stops there too.
  bytes[32 + 5 + 11] = static_cast<char>(0xD8);
  write_bytes("odd.mem", bytes);
  VariableStore odd;
  ASSERT_TRUE(tables::restore_mem(env_.fs(), "odd.mem", odd));
  EXPECT_EQ(odd.all().size(), 1u);
  EXPECT_FALSE(tables::restore_mem(env_.fs(), "missing.mem", odd));
}

}  // namespace
}  // namespace rd::test
