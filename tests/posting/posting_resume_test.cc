// The count of lines in the start-up's message about a document it finished, in Polish words.
#include "posting/posting_resume.h"

#include <gtest/gtest.h>

namespace rd {
namespace {

TEST(DocumentLinesText, PluralForms) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{1, "1 pozycja"},     {2, "2 pozycje"},     {4, "4 pozycje"},
               {5, "5 pozycji"},     {11, "11 pozycji"},   {12, "12 pozycji"},
               {14, "14 pozycji"},   {21, "21 pozycji"},   {22, "22 pozycje"},
               {24, "24 pozycje"},   {25, "25 pozycji"},   {101, "101 pozycji"},
               {112, "112 pozycji"}, {122, "122 pozycje"}, {999, "999 pozycji"}};
  for (const auto& c : cases) EXPECT_EQ(document_lines_text(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace rd
