// The look-up table of a register's ledger rows: codes that differ only in their last digits (as
// consecutive article codes do) are all found with their own record and text, asked in the order
// added or out of it, codes not added are not found, the first row added for a code is the one
// kept, and a changed text is the one read, whether copied or kept as a view of the caller's bytes.
#include "upload/sent_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace rd {
namespace {

std::string code(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "590%010d", n);
  return buf;
}

TEST(SentRows, EveryCodeFindsItsOwnRow) {
  SentRows rows;
  const int n = 20000;
  for (int i = 0; i < n; ++i) rows.add(code(2 * i), static_cast<uint32_t>(i + 1), code(i) + "x");
  rows.add(code(0), 99999, "later row of the same code");
  ASSERT_EQ(rows.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t at = rows.find(code(2 * i));
    ASSERT_NE(at, SentRows::npos) << i;
    EXPECT_EQ(rows.record(at), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(rows.text(at), code(i) + "x");
    EXPECT_EQ(rows.find(code(2 * i + 1)), SentRows::npos) << i;
  }
  // Asked out of the order added: every look-up goes through the table.
  for (int i = n - 1; i >= 0; i -= 7) {
    const size_t at = rows.find(code(2 * i));
    ASSERT_NE(at, SentRows::npos) << i;
    EXPECT_EQ(rows.record(at), static_cast<uint32_t>(i + 1));
  }
  const size_t first = rows.find(code(0));
  rows.set_text(first, "changed");
  EXPECT_EQ(rows.text(first), "changed");
  EXPECT_EQ(rows.text(rows.find(code(2))), code(1) + "x");
}

TEST(SentRows, TextsKeptAsViewsReadTheCallersBytes) {
  const std::string lines = "first line|second line";
  const std::string_view first(lines.data(), 10), second(lines.data() + 11, 11);
  SentRows rows;
  rows.add(code(1), 1, first, true);
  rows.add(code(2), 2, "copied");
  rows.add(code(3), 3, second, true);
  // Copies added after the views (the copy buffer grows) leave the views alone, and back.
  for (int i = 4; i < 200; ++i) rows.add(code(i), static_cast<uint32_t>(i), std::string(50, 'c'));
  EXPECT_EQ(rows.text(rows.find(code(1))), "first line");
  EXPECT_EQ(rows.text(rows.find(code(1))).data(), lines.data());
  EXPECT_EQ(rows.text(rows.find(code(2))), "copied");
  EXPECT_EQ(rows.text(rows.find(code(3))), "second line");
  rows.set_text(rows.find(code(3)), "now copied");
  rows.set_text(rows.find(code(2)), second, true);
  EXPECT_EQ(rows.text(rows.find(code(3))), "now copied");
  EXPECT_EQ(rows.text(rows.find(code(2))).data(), lines.data() + 11);
}

}  // namespace
}  // namespace rd
