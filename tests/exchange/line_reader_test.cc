// The line reader: CR LF lines of up to 710 characters; whatever is not such a line is passed
// over with an empty text, and every reading loop ends.
#include "exchange/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "exchange/exchange_fixture.h"
#include "support/memory_file.h"

namespace rd {
namespace {

using test::MemoryFile;

// Checks read_line on files held in memory and, in the last test, through a LineFile on disk. The
// caller owns the position and read_line advances it, so each step is judged by three things
// together: the text, the kind of line end and the new position. An empty text alone is ambiguous,
// since it comes from an empty line as well as from a line passed over.
struct Read {
  std::string text;
  LineEnd end;
  uint64_t position_after;
};

// Reads the file the way every caller does: while the position is short of the size.
std::vector<Read> read_all(const std::string& bytes) {
  MemoryFile file(bytes);
  std::vector<Read> reads;
  uint64_t position = 0;
  while (position < bytes.size()) {
    uint64_t before = position;
    LineEnd end;
    std::string text = read_line(file, &position, &end);
    reads.push_back({text, end, position});
    // A reader that stands still would loop forever, so the test fails and stops instead. The cap
    // on the number of reads is a second stop: each read must use at least one byte.
    if (position <= before || reads.size() > bytes.size() + 1) {
      ADD_FAILURE() << "position did not move forward at " << before;
      break;
    }
  }
  return reads;
}

std::string line_of(size_t n, char fill = 'x') { return std::string(n, fill); }

TEST(FreadLine, CasesAsTable) {
  // The limit counts the text without its CR LF: 710 characters end at position 712, and "ok" with
  // its line end then brings it to 716.
  const std::string l710 = line_of(710), l711 = line_of(711), l5000 = line_of(5000);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Read> expected;
  } cases[] = {
      {"two lines around an empty one",
       "ab\r\n\r\ncd\r\n",
       {{"ab", LineEnd::kLine, 4}, {"", LineEnd::kLine, 6}, {"cd", LineEnd::kLine, 10}}},
      {"lone CR and lone LF stay in the text",
       "a\rb\nc\r\nz\r\n",
       {{"a\rb\nc", LineEnd::kLine, 7}, {"z", LineEnd::kLine, 10}}},
      {"last line without CR LF",
       "ab\r\ncd",
       {{"ab", LineEnd::kLine, 4}, {"", LineEnd::kUnterminated, 6}}},
      {"a file that is one CR", "\r", {{"", LineEnd::kUnterminated, 1}}},
      {"710 characters is still a line",
       l710 + "\r\nok\r\n",
       {{l710, LineEnd::kLine, 712}, {"ok", LineEnd::kLine, 716}}},
      // 711 characters: the 712 bytes read end with the CR; the LF lies beyond them.
      {"711 characters are passed over, the next line is read",
       l711 + "\r\nok\r\n",
       {{"", LineEnd::kTooLong, 713}, {"ok", LineEnd::kLine, 717}}},
      {"5000 characters are passed over up to their CR LF",
       l5000 + "\r\nok\r\n",
       {{"", LineEnd::kTooLong, 5002}, {"ok", LineEnd::kLine, 5006}}},
      {"a long last line without CR LF ends at the end of the file",
       "ab\r\n" + l5000,
       {{"ab", LineEnd::kLine, 4}, {"", LineEnd::kUnterminated, 5004}}},
      {"a long line whose CR ends the file", l5000 + "\r", {{"", LineEnd::kUnterminated, 5001}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Read> got = read_all(c.bytes);
    // Must stop the test here, because the loop below indexes both vectors by the same number.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].text, c.expected[i].text);
      EXPECT_EQ(got[i].end, c.expected[i].end);
      EXPECT_EQ(got[i].position_after, c.expected[i].position_after);
    }
  }
}

// A CR LF split across the 64 KiB chunks of the pass-over search is still found.
TEST(FreadLine, LongLineWithCrLfOnAChunkBoundary) {
  // Counted from byte 712, the CR falls on 65534, 65535 and 65536. In the middle case it is the
  // last byte of a 64 KiB block and its LF the first of the next.
  for (size_t length : {65535u + 712u - 1u, 65536u + 712u - 1u, 65536u + 712u}) {
    SCOPED_TRACE(length);
    std::string bytes = line_of(length) + "\r\nok\r\n";
    std::vector<Read> got = read_all(bytes);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].end, LineEnd::kTooLong);
    EXPECT_EQ(got[0].position_after, length + 2);
    EXPECT_EQ(got[1].text, "ok");
  }
}

// The end of the file has its own LineEnd value; a real empty line would give kLine and move the
// position by two.
TEST(FreadLine, AtEndOfFileReturnsEmptyAndStays) {
  MemoryFile file("ab\r\n");
  uint64_t position = 4;
  LineEnd end;
  EXPECT_EQ(read_line(file, &position, &end), "");
  EXPECT_EQ(end, LineEnd::kEndOfFile);
  EXPECT_EQ(position, 4u);
}

TEST(FreadLine, ThroughTheContextOnARealFile) {
  test::ExchangeWorld world;
  test::spit("data_out.txt", "S#1;A;100;1000;\r\nS#2;B;200;1000;");
  LineFile in;
  // The file was written as data_out.txt, so opening it here also relies on names being matched
  // without regard to case.
  ASSERT_TRUE(open_line_file(world.ctx.fs, "DATA_OUT.TXT", &in));
  int64_t size = in.size();
  // Two records of 15 characters and a single CR LF: 15 + 2 + 15 = 32.
  ASSERT_EQ(size, 32);
  std::vector<std::string> lines;
  while (static_cast<int64_t>(in.position) < size) {
    std::string line = FREADLINE(in);
    // Only a line closed by CR LF counts. The second record lacks it, so it is left out, yet the
    // position still moves to 32 and the loop ends.
    if (in.last_end == LineEnd::kLine) lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{"S#1;A;100;1000;"});
  EXPECT_EQ(in.last_end, LineEnd::kUnterminated);
  EXPECT_TRUE(in.at_end());
  LineFile missing;
  EXPECT_FALSE(open_line_file(world.ctx.fs, "nothing.txt", &missing));
}

}  // namespace
}  // namespace rd
