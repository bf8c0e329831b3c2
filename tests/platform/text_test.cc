// The shared text helpers: which characters each trim removes, ASCII against CP852 upper case, and
// the two leading-number rules.
#include "platform/text.h"

#include <gtest/gtest.h>

#include "platform/cp852.h"

namespace rd::platform {
namespace {

// Checks the text helpers against literal results, mostly from tables whose failure message prints
// the input; no state passes between the tests.
TEST(Text, TrimRemovesOnlyItsSetAtEitherEnd) {
  const struct {
    const char* text;
    std::string_view strip;
    const char* trimmed;
  } cases[] = {
      {"  a b  ", kBlank, "a b"},
      {"\ta\t", kBlank, "\ta\t"},
      {" \ta b\t ", kBlankOrTab, "a b"},
      {"\na\r\n", kBlankOrTab, "\na\r\n"},
      {" \n\va\f\r", kWhiteSpace, "a"},
      {"   ", kBlank, ""},
      {"", kBlank, ""},
  };
  for (const auto& c : cases) {
    // Both forms must agree on every row: characters inside the text stay, and one outside the set
    // stops the trim, so "\na\r\n" is unchanged under kBlankOrTab.
    EXPECT_EQ(trim(c.text, c.strip), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(trimmed(c.text, c.strip), c.trimmed) << '"' << c.text << '"';
  }
  EXPECT_EQ(rtrim("  a b  "), "  a b");
  EXPECT_EQ(ltrim("  a b  "), "a b  ");
  EXPECT_EQ(rtrim("   "), "");
  EXPECT_EQ(ltrim("   "), "");
}

TEST(Text, UpperCaseAsciiOrCp852) {
  const std::string polish = cp852("zażółć gęślą jaźń");
  // The Polish letters lie above 0x7F in CP852, so the ASCII form must leave those bytes alone.
  EXPECT_EQ(upper_ascii(polish), cp852("ZAżółć GęśLą JAźń"));
  EXPECT_EQ(cp852_upper_text(polish), cp852("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"));
  EXPECT_EQ(cp852_upper_text("a1-z"), "A1-Z");
}

TEST(Text, LeadingDigits) {
  // Leading blanks are skipped and a non-digit ends the number, so "  7," gives 7 while "-3" gives
  // 0; eleven nines, too large for a 32-bit int, give 9999999.
  const std::pair<const char*, int> cases[] = {
      {"12", 12}, {"  7,", 7}, {"-3", 0}, {"", 0}, {"x9", 0}, {"99999999999", 9999999},
  };
  for (auto [text, value] : cases) EXPECT_EQ(leading_digits(text), value) << text;
}

}  // namespace
}  // namespace rd::platform
