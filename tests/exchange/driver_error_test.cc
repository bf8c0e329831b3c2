// The driver error text (ERROR_KORTO) from the bytes of "ERROR.TXT".
#include "exchange/driver_error.h"

#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"

namespace rd {
namespace {

TEST(DriverErrorText, CasesAsTable) {
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"\x1a", ""},
      {"\r\n", ""},                    // only a line end: no error
      {"A;5;x\r\n", "A;5;x "},         // the first line break becomes a blank
      {"A;5;x\r\n\x1a", "A;5;x "},     // a final byte 26 is left out
      {"A\r\nB\r\n", "A B\r\n"},       // later line breaks stay
      {"A;5;xyz", "A;5;x"},            // no line end: the last two characters go
      {"\r\nA;5;x\r\n", "\r\nA;5;x"},  // begins with CR LF: the last two go
      {"A\rB\n", "A\r"},               // lone CR and LF are no line end
      {"E", "E"},                      // a short error text is never lost
      {"E1", "E1"},
      {"  ", ""},
      {"BLAD;12;odrzucony\r\n", "BLAD;12;odrzucony "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(driver_error_text(c.bytes), c.expected);
  }
}

TEST(DriverErrorFile, MissingEmptyAndPresent) {
  test::ExchangeWorld world;
  EXPECT_EQ(ERROR_KORTO(world.ctx.fs), "");  // no file: no error
  test::spit("error.txt", "");
  EXPECT_EQ(ERROR_KORTO(world.ctx.fs), "");
  test::spit("error.txt", "A;5;x\r\n");
  EXPECT_EQ(ERROR_KORTO(world.ctx.fs), "A;5;x ");
}

}  // namespace
}  // namespace rd
