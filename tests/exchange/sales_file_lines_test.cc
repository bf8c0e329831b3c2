// The sales file's lines: CR LF, a lone LF and the end of the file end a line; a lone CR stays;
// a line over 710 characters is kept as its first 120, marked too long; empty lines are left out.
#include "exchange/sales_file_lines.h"

#include <gtest/gtest.h>

namespace rd {
namespace {

TEST(SalesFileLines, LineEnds) {
  const std::string long_line(711, 'x');
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<bool> too_long;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, {false, false}},
      {"LF alone", "a\nb\n", {"a", "b"}, {false, false}},
      {"no end after the last line", "a\r\nb", {"a", "b"}, {false, false}},
      {"a CR left last", "a\r\nb\r", {"a", "b"}, {false, false}},
      {"lone CR inside", "a\rb\r\n", {"a\rb"}, {false}},
      {"empty lines", "\r\n\na\r\n\r\n", {"a"}, {false}},
      {"710 characters", std::string(710, 'y') + "\r\n", {std::string(710, 'y')}, {false}},
      {"711 characters", long_line + "\r\nb\r\n", {std::string(120, 'x'), "b"}, {true, false}},
      {"nothing", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SalesFileLine> got = sales_file_lines(c.bytes);
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i]);
      EXPECT_EQ(got[i].too_long, c.too_long[i]);
    }
  }
}

}  // namespace
}  // namespace rd
