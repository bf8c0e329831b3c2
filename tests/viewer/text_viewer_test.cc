// The viewer on the memory screen: paging, scrolling sideways, the backward line search across
// its 712-byte blocks, long lines and a last line without CR LF, the range search, the copies.
#include "viewer/text_viewer.h"

#include <gtest/gtest.h>

#include "platform/cp852.h"
#include "tables/work_areas.h"
#include "viewer/text_copy.h"
#include "viewer/text_reader.h"
#include "viewer_world.h"

namespace rd {
namespace {

namespace key = platform::key;
using test::numbered_lines;
using test::padded;
using test::slurp;
using test::spit;

// The viewer's state over a file, driven key by key as the loop drives it.
struct Viewer {
  // Sets the viewer up as it stands before the first key: the reader starts at offset 0,
  // FILL_ARRAY takes the lines from there, and DISP_ARRAY paints them, so row() can be read
  // straight after construction.
  explicit Viewer(test::ViewerWorld& w, const std::string& name) : w(w) {
    v.file_name = name;
    v.reader = TextReader::open(w.ctx.fs, name);
    FILL_ARRAY(v);
    DISP_ARRAY(w.screen, w.keyboard, v);
  }
  // The repaint after the key is what brings row() up to date; without it a test would read the
  // rows of the state before the key.
  void press(int k) {
    PROCESS_KEY(w.ctx, w.viewer, v, k);
    DISP_ARRAY(w.screen, w.keyboard, v);
  }
  std::string row(int r) const { return w.screen.text(r); }
  // Held by reference, so the world must be declared before the viewer and outlive it.
  test::ViewerWorld& w;
  ViewerState v;
};

TEST(TextViewer, EmptyFileShowsEmptyRowsAndIgnoresMoves) {
  test::ViewerWorld w;
  spit("empty.txt", "");
  Viewer view(w, "empty.txt");
  for (int k : {key::kDown, key::kPgDn, key::kUp, key::kPgUp, key::kCtrlPgDn}) {
    view.press(k);
    for (int r = 0; r < kViewRows; ++r) EXPECT_EQ(view.row(r), padded("")) << "key " << k;
    // TEX1 holds the file offset of the line on each row (a later test seeks to TEX1[2]), so 0
    // here means the top has not moved from the start of the file.
    EXPECT_EQ(view.v.TEX1[0], 0);
  }
}

TEST(TextViewer, PagesThroughThirtyLines) {
  test::ViewerWorld w;
  spit("log.txt", numbered_lines(30));
  Viewer view(w, "log.txt");
  EXPECT_EQ(view.row(0), padded("line 1"));
  EXPECT_EQ(view.row(23), padded("line 24"));
  view.press(key::kPgDn);
  EXPECT_EQ(view.row(0), padded("line 25"));
  EXPECT_EQ(view.row(5), padded("line 30"));
  for (int r = 6; r < kViewRows; ++r) EXPECT_EQ(view.row(r), padded("")) << r;
  view.press(key::kPgDn);  // at the end: nothing happens
  EXPECT_EQ(view.row(0), padded("line 25"));
  view.press(key::kPgUp);
  EXPECT_EQ(view.row(0), padded("line 1"));
  EXPECT_EQ(view.row(23), padded("line 24"));
  // Down stops once the last line is on screen; Up goes back line by line.
  for (int i = 0; i < 10; ++i) view.press(key::kDown);
  EXPECT_EQ(view.row(0), padded("line 7"));
  EXPECT_EQ(view.row(23), padded("line 30"));
  view.press(key::kUp);
  EXPECT_EQ(view.row(0), padded("line 6"));
  view.press(key::kCtrlPgUp);
  EXPECT_EQ(view.row(0), padded("line 1"));
  view.press(key::kCtrlPgDn);
  EXPECT_EQ(view.row(0), padded("line 7"));
  EXPECT_EQ(view.row(23), padded("line 30"));
}

TEST(TextViewer, CtrlPgDnOnTenLinesShowsThemAll) {
  test::ViewerWorld w;
  spit("log.txt", numbered_lines(10));
  Viewer view(w, "log.txt");
  // Ten lines are fewer than the 24 rows, so going back a screenful from the end has to stop at
  // the start of the file.
  view.press(key::kCtrlPgDn);
  EXPECT_EQ(view.row(0), padded("line 1"));
  EXPECT_EQ(view.row(9), padded("line 10"));
  EXPECT_EQ(view.row(10), padded(""));
}

TEST(TextViewer, SidewaysScrollingStaysWithinItsLimits) {
  test::ViewerWorld w;
  std::string line;
  // The alphabet repeats every 26 columns, so a start column that is off by less than 26 shows
  // different text and fails the row check.
  for (int i = 0; i < 800; ++i) line.push_back(static_cast<char>('a' + i % 26));
  spit("wide.txt", line + "\r\n");
  Viewer view(w, "wide.txt");
  struct Case {
    int start, key, expected;
  };
  // Right and Left move 8 columns, End and Home 40, and the result stays within 1 to 712: 705 + 8
  // = 713 becomes 712, and 8 - 8 = 0 becomes 1. End from 399 gives 439, but from 400 it jumps
  // straight to 712. Enter returns to column 1.
  const Case cases[] = {
      {1, key::kRight, 9},   {705, key::kRight, 712}, {712, key::kRight, 712},
      {9, key::kLeft, 1},    {8, key::kLeft, 1},      {712, key::kLeft, 704},
      {1, key::kEnd, 41},    {399, key::kEnd, 439},   {400, key::kEnd, 712},
      {41, key::kHome, 1},   {40, key::kHome, 1},     {712, key::kHome, 672},
      {500, key::kEnter, 1},
  };
  for (const Case& c : cases) {
    // The start column is set directly, so a case does not depend on where the one before it
    // ended.
    view.v.WYROWN = c.start;
    view.press(c.key);
    EXPECT_EQ(view.v.WYROWN, c.expected) << "from " << c.start << " key " << c.key;
    // WYROWN counts from 1 and substr from 0, hence the - 1: a start column of 9 shows the text
    // from index 8.
    EXPECT_EQ(view.row(0), padded(line.substr(static_cast<size_t>(c.expected - 1))));
  }
  // The last case left column 1, and 200 steps of 8 would reach 1601 without the limit. At column
  // 712 the 800-character line still has 89 characters to show.
  for (int i = 0; i < 200; ++i) view.press(key::kRight);
  EXPECT_EQ(view.v.WYROWN, kMaxStartColumn);
  EXPECT_EQ(view.row(0), padded(line.substr(711)));
}

TEST(TextViewer, RewindFindsLineStartsAcrossBlockBoundaries) {
  test::ViewerWorld w;
  // Lengths around the 712-byte block, so that line ends fall on and beside block boundaries.
  const size_t lengths[] = {0, 1, 709, 710, 711, 712, 713, 714, 0, 1423, 1424, 5, 2000, 3, 0, 7};
  std::string text;
  std::vector<int64_t> starts;
  for (size_t i = 0; i < std::size(lengths); ++i) {
    // The offset is noted before the line is added, and CR LF adds 2 to each length: lengths 0, 1,
    // 709 and 710 start at 0, 2, 5 and 716.
    starts.push_back(static_cast<int64_t>(text.size()));
    text += std::string(lengths[i], static_cast<char>('A' + i)) + "\r\n";
  }
  spit("blocks.txt", text);
  auto reader = TextReader::open(w.ctx.fs, "blocks.txt");
  const int64_t size = static_cast<int64_t>(text.size());
  // The extra round, with i equal to the number of lines, starts from the end of the file, as a
  // jump to the last screen does.
  for (size_t i = 0; i <= starts.size(); ++i) {
    const int64_t from = i < starts.size() ? starts[i] : size;
    for (int n : {1, 2, 3, 24}) {
      const int64_t want = starts[i >= static_cast<size_t>(n) ? i - n : 0];
      reader->seek(from);
      EXPECT_EQ(REWIND(*reader, n, from), want) << "line " << i << " n " << n;
      // REWIND must also leave the reader at the offset it returns, so that lines can be read on
      // from there.
      EXPECT_EQ(reader->position(), want);
    }
  }
}

TEST(TextViewer, LongLineAndUnendedLastLineNeitherLoopNorCrash) {
  test::ViewerWorld w;
  const std::string long_line(2000, 'x');
  spit("long.txt", "first\r\n" + long_line + "\r\nthird\r\nlast without end");
  Viewer view(w, "long.txt");
  EXPECT_EQ(view.row(0), padded("first"));
  // A line wider than the screen takes one row and is cut at its edge; the next row already shows
  // the next line.
  EXPECT_EQ(view.row(1), padded(long_line));
  EXPECT_EQ(view.row(2), padded("third"));
  EXPECT_EQ(view.row(3), padded("last without end"));
  EXPECT_EQ(view.row(4), padded(""));
  view.press(key::kDown);  // everything is on screen already: the end of the file is reached
  EXPECT_EQ(view.row(0), padded("first"));
  view.press(key::kCtrlPgDn);
  EXPECT_EQ(view.row(0), padded("first"));
  // From the third line, Up steps over the long line as one line.
  view.v.reader->seek(view.v.TEX1[2]);
  // Seeking moves the reader but not the rows held in v; filling again puts the third line on top,
  // which is where Up has to start from.
  FILL_ARRAY(view.v);
  view.press(key::kUp);
  EXPECT_EQ(view.row(0), padded(long_line));
  view.press(key::kUp);
  EXPECT_EQ(view.row(0), padded("first"));
}

TEST(TextViewer, RangeSearchByLineBeginnings) {
  test::ViewerWorld w;
  spit("log.txt", "  alpha one\r\nbeta\r\nGamma\r\nalpha two\r\nbeta again\r\nlast");
  struct Case {
    const char* from;
    const char* to;
    const char* expected;
  };
  // The result is two line numbers, six characters wide each: the first and the last line of the
  // range. Case and leading blanks in the file do not matter. The end is looked for from the start
  // line on, so GAMMA to BETA gives 3 and 5, and BETA to BETA gives 2 and 2. An empty or unfound
  // end gives 999999; an unfound start gives 1 with 999999, even though GAMMA exists.
  const Case cases[] = {
      {"", "", "     1999999"},          {"BETA", "", "     2999999"},
      {"ALPHA", "BETA", "     1     2"}, {"GAMMA", "BETA", "     3     5"},
      {"BETA", "BETA", "     2     2"},  {"NONE", "GAMMA", "     1999999"},
      {"GAMMA", "NONE", "     3999999"}, {"LAST", "LAST", "     6     6"},
      {"", "ALPHA", "     1     1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CZYT_TXT_(w.ctx.fs, "log.txt", c.from, c.to), c.expected) << c.from << "/" << c.to;
}

// Lines and prompt are upper-cased by the same CP852 rule: "błąd" typed into the prompt (shown
// as "BŁĄD") finds the line "błąd zapisu", and only the range is printed.
TEST(TextViewer, RangePrintFindsLinesWithPolishLetters) {
  test::ViewerWorld w;
  // This setting sends the printout to a file in the working directory, where the test can read it
  // back.
  spit("vat.ini", "[System]\r\nPrinterName=druk.txt\r\n");
  spit("5471erro.txt", cp852("start\r\nbłąd zapisu\r\nśrodek\r\nkoniec\r\npo\r\n"));
  EXPECT_EQ(CZYT_TXT_(w.ctx.fs, "5471erro.txt", cp852("BŁĄD"), cp852("KONIEC")), "     2     4");
  EXPECT_EQ(CZYT_TXT_(w.ctx.fs, "5471erro.txt", cp852("ŚRODEK"), ""), "     3999999");
  w.press({key::kAltF5});
  w.type(cp852("błąd"));
  w.press({key::kEnter});
  w.type("koniec");
  w.press({key::kEnter, key::kEnter, key::kEsc});  // the print prompt answered with Enter
  VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT");
  EXPECT_EQ(slurp("druk.txt"), cp852("\r\nbłąd zapisu\r\nśrodek\r\n"));
}

TEST(TextViewer, CopyWritesLinesEndedByLf) {
  test::ViewerWorld w;
  // Covers an empty line, a line longer than the 712-byte block, and a last line without an end,
  // which gains an LF in the copy.
  spit("src.txt", "one\r\n\r\n" + std::string(900, 'y') + "\r\nlast");
  spit("dst.txt", "old contents that must go");
  ASSERT_TRUE(KOP_TXT(w.ctx.fs, "src.txt", "dst.txt"));
  EXPECT_EQ(test::slurp("dst.txt"), "one\n\n" + std::string(900, 'y') + "\nlast\n");
}

TEST(TextViewer, RunsOnTheErrorLogUntilEsc) {
  test::ViewerWorld w;
  spit("5471erro.txt", numbered_lines(30));
  w.screen.put(10, 10, "main screen", platform::kDefaultAttr);
  const std::string before = w.screen.text(10);
  // The keys are queued beforehand because VIEW_DRUK does not return until its loop has taken Esc.
  w.press({key::kPgDn, key::kAltW});
  w.type("KOPIA.TXT");
  w.press({key::kEnter, key::kEsc});
  EXPECT_TRUE(VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT"));
  // A snapshot is taken before a key is read: [0] is the first screen, [1] follows PgDn and [2]
  // shows the prompt opened by Alt-W. The check guards the indexing below.
  ASSERT_GE(w.snapshots.size(), 3u);
  EXPECT_EQ(w.snapshots[0][0], padded("line 1"));
  EXPECT_EQ(w.snapshots[0][24],
            padded("5471ERRO.TXT           Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     "
                   "Esc-Wyjscie"));
  EXPECT_EQ(w.snapshots[1][0], padded("line 25"));
  EXPECT_EQ(w.snapshots[2][24].substr(0, 23), "Kopiowac do pliku TXT: ");
  std::string copied;
  for (int i = 1; i <= 30; ++i) copied += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(test::slurp("kopia.txt"), copied);
  EXPECT_EQ(w.screen.text(10), before);  // the screen is put back
}

TEST(TextViewer, CopyOntoTheViewedFileIsRefused) {
  test::ViewerWorld w;
  spit("5471erro.txt", numbered_lines(3));
  w.press({key::kAltW});
  w.type("5471ERRO.TXT");
  w.press({key::kEnter, key::kEsc});
  VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT");
  // A copy ends its lines with LF alone, so finding the CR LF bytes unchanged shows that nothing
  // was written over the file.
  EXPECT_EQ(test::slurp("5471erro.txt"), numbered_lines(3));
}

TEST(TextViewer, CopyWithoutEnterOrNameCopiesNothing) {
  test::ViewerWorld w;
  spit("5471erro.txt", numbered_lines(3));
  w.press({key::kAltW});
  w.type("X.TXT");
  // Esc abandons the name typed, so the second prompt starts empty and Enter gives no name.
  w.press({key::kEsc, key::kAltW, key::kEnter, key::kEsc});
  VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT");
  // Had the name from the first prompt survived Esc, the Enter at the second one would have
  // created this file.
  EXPECT_FALSE(w.ctx.fs.exists("x.txt"));
}

TEST(TextViewer, CopiesTheCurrentTableWithoutDeletedRecords) {
  test::ViewerWorld w;
  spit("5471erro.txt", numbered_lines(3));
  ASSERT_TRUE(tables::create_table(w.env, "src", {{"NAZWA", 'C', 10, 0}}));
  w.ctx.areas.select(7);
  ASSERT_TRUE(w.ctx.areas.use("src", "src", true));
  tables::Table* t = w.ctx.areas.current();
  for (const char* name : {"one", "two", "three"}) {
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAZWA", tables::Value::C(name)));
  }
  ASSERT_TRUE(t->go_to(2));
  ASSERT_TRUE(t->delete_record());
  // Copying walks through the table, so it is left on a record other than the first to show that
  // the position is restored.
  ASSERT_TRUE(t->go_to(3));
  w.press({key::kAltB});
  w.type("KOPIA");
  w.press({key::kEnter, key::kEsc});
  VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT");
  EXPECT_EQ(t->recno(), 3u);  // back on the record it was on
  auto copy = tables::open_table(w.env, "kopia", "kopia", true);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->record_count(), 2u);
  copy->go_to(2);
  // Record 2 was deleted, so "three" moves up to second place; the value is padded to the field's
  // 10 characters.
  EXPECT_EQ(copy->get_string("NAZWA"), "three     ");
}

TEST(TextViewer, TableCopyWithoutATableSaysSo) {
  test::ViewerWorld w;
  spit("5471erro.txt", numbered_lines(3));
  w.press({key::kAltB});
  w.type("KOPIA");
  w.press({key::kEnter, key::kEsc});
  VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT");
  // The message is still on row 17 at the last wait for a key.
  EXPECT_NE(w.snapshots.back()[17].find("Brak bazy"), std::string::npos);
  EXPECT_FALSE(w.ctx.fs.exists("kopia.dbf"));
}

TEST(TextViewer, RangePrintWithEmptyFieldsDoesNothing) {
  test::ViewerWorld w;
  spit("5471erro.txt", numbered_lines(3));
  w.press({key::kAltF5, key::kEnter, key::kEnter, key::kEsc});
  VIEW_DRUK(w.ctx, w.viewer, "", "5471ERRO.TXT");
  // No print prompt came up: the last wait shows the viewer again.
  EXPECT_EQ(w.snapshots.back()[0], padded("line 1"));
  // Searching all the snapshots shows that the print prompt did not appear at an earlier wait
  // either.
  for (const auto& shot : w.snapshots) EXPECT_EQ(shot[17].find("PRZYGOTUJ"), std::string::npos);
}

TEST(TextViewer, MissingFileIsReported) {
  test::ViewerWorld w;
  std::string shown;
  // This replaces the world's own handler, which records only waits of 60 seconds or more and
  // would miss a shorter message. The last text seen on row 17 is kept.
  w.keys.on_wait = [&](double) { shown = w.screen.text(17); };
  EXPECT_TRUE(VIEW_DRUK(w.ctx, w.viewer, "", "NOPE.TXT"));
  EXPECT_NE(shown.find("Brak pliku NOPE.TXT"), std::string::npos) << shown;
}

}  // namespace
}  // namespace rd
