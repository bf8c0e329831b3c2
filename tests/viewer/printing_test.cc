// Printing a text file: the page printer into a PDF file named in "vat.ini" (read back with
// poppler's pdftotext, pdffonts and pdfinfo), its escape sequences, composed letters, form feeds
// and page breaks; the plain routine into a file; the print prompt and the margin prompt.
#include "viewer/printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "platform/cp852.h"
#include "platform/printing/page_printer.h"
#include "platform/printing/plain_device.h"
#include "viewer/escape_printer.h"
#include "viewer/line_fold.h"
#include "viewer_world.h"

namespace rd {
namespace {

namespace key = platform::key;
using test::numbered_lines;
using test::run_command;
using test::spit;

void page_printer_config(const std::string& pdf = "out.pdf") {
  spit("vat.ini", "[System]\r\nPrinterName=" + pdf + "\r\nPrinterType=WIN32\r\n");
}

std::string pdf_text(const std::string& pdf = "out.pdf") {
  return run_command("pdftotext -layout " + pdf + " - 2>/dev/null");
}

int pdf_pages(const std::string& pdf = "out.pdf") {
  std::string info = run_command("pdfinfo " + pdf + " 2>/dev/null");
  std::smatch m;
  if (!std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) return -1;
  return std::stoi(m[1]);
}

std::string pdf_fonts(int page, const std::string& pdf = "out.pdf") {
  return run_command("pdffonts -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                     pdf + " 2>/dev/null");
}

struct WordBox {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// The box of the first word `word` on the pages, in points.
WordBox word_box(const std::string& word, const std::string& pdf = "out.pdf") {
  std::string html = run_command("pdftotext -bbox " + pdf + " - 2>/dev/null");
  std::regex re(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" + word +
      "</word>");
  std::smatch m;
  WordBox b;
  if (std::regex_search(html, m, re))
    b = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  return b;
}

TEST(PagePrinter, WholeFileInCourierLikeTwelvePointAtTenPerInch) {
  test::ViewerWorld w;
  page_printer_config();
  spit("log.txt", numbered_lines(100, "WIERSZ"));
  w.press({key::kEnter});  // the print prompt answered with Enter: margin 0
  ASSERT_TRUE(DRUKOWAC(w.ctx, w.viewer.printer));
  ASSERT_TRUE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt"));
  const std::string text = pdf_text();
  EXPECT_NE(text.find("WIERSZ1\n"), std::string::npos);
  EXPECT_NE(text.find("WIERSZ100"), std::string::npos);
  EXPECT_EQ(pdf_pages(), 2);
  const std::string fonts = pdf_fonts(1);
  EXPECT_TRUE(fonts.find("Mono") != std::string::npos || fonts.find("Cour") != std::string::npos)
      << fonts;
  EXPECT_EQ(fonts.find("Bold"), std::string::npos) << fonts;
  // "WIERSZ10" is 8 characters of 1/10 inch (7.2 points) each; the cell is 12 points high.
  WordBox b = word_box("WIERSZ10");
  EXPECT_NEAR(b.x_max - b.x_min, 8 * 7.2, 1.0);
  EXPECT_NEAR(b.y_max - b.y_min, 12, 2.5);
}

TEST(PagePrinter, RangeAtTwentyPerInchFromFirstToLastLine) {
  test::ViewerWorld w;
  page_printer_config();
  spit("log.txt", numbered_lines(10, "WIERSZ"));
  w.keyboard.set_lastkey(key::kEnter);
  ASSERT_TRUE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt", "     3", "     5"));
  std::string text = pdf_text();
  EXPECT_EQ(text.find("WIERSZ2\n"), std::string::npos);
  EXPECT_NE(text.find("WIERSZ3"), std::string::npos);
  EXPECT_NE(text.find("WIERSZ5"), std::string::npos);
  EXPECT_EQ(text.find("WIERSZ6"), std::string::npos);
  WordBox b = word_box("WIERSZ4");
  EXPECT_NEAR(b.x_max - b.x_min, 7 * 3.6, 0.8);
}

TEST(PagePrinter, EscapeSequencesFormFeedsAndComposedLetters) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string text;  // expected in the extracted text (UTF-8)
    bool bold_on_page1;
    int pages;
  };
  const Case cases[] = {
      {"bold on and off", "plain \x1b(s3BBOLD\x1b(s0B plain\r\n", "plain BOLD plain", true, 1},
      {"no bold", "plain\r\n", "plain", false, 1},
      {"width with a point is text", "A\x1b(s16.67HB\r\n", "A (s16.67HB", false, 1},
      {"a backspace comma", "Za\b,c\r\n",
       "Zą"
       "c",
       false, 1},
      {"Z backspace point", "Z\b.AK\r\n", "ŻAK", false, 1},
      {"z backspace other", "z\b'le\r\n", "źle", false, 1},
      {"no Polish letter", "x\byz\r\n", "xyz", false, 1},
      {"final form feed", "A\r\nB\r\n\f", "B", false, 1},
      {"form feed between pages", "A\r\n\fsecond page text\r\n", "second page text", false, 2},
      {"unknown sequence is text", "A\x1b&x5YB\r\n", "A &x5YB", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ViewerWorld w;
    spit("esc.txt", c.bytes);
    W32TYPEFILE_X(w.ctx, "esc.txt", "out.pdf", 0, 0, kLastLineOfFile);
    EXPECT_NE(pdf_text().find(c.text), std::string::npos) << pdf_text();
    EXPECT_EQ(pdf_fonts(1).find("Bold") != std::string::npos, c.bold_on_page1);
    EXPECT_EQ(pdf_pages(), c.pages);
  }
}

TEST(PagePrinter, PageBreakInsideBoldKeepsBold) {
  test::ViewerWorld w;
  spit("bold.txt", "\x1b(s3B" + numbered_lines(90, "BOLD"));
  W32TYPEFILE_X(w.ctx, "bold.txt", "out.pdf", 0, 0, kLastLineOfFile);
  ASSERT_EQ(pdf_pages(), 2);
  EXPECT_NE(pdf_fonts(2).find("Bold"), std::string::npos) << pdf_fonts(2);
}

TEST(PagePrinter, MissingPrinterIsReported) {
  test::ViewerWorld w;
  spit("a.txt", "A\r\n");
  w.press({key::kEnter});
  W32TYPEFILE_X(w.ctx, "a.txt", "no/such/dir/out.pdf", 0, 0, kLastLineOfFile);
  ASSERT_FALSE(w.snapshots.empty());
  // Why, and which file, inside the window's frame (columns 31-71).
  EXPECT_EQ(w.snapshots.back()[17].substr(31, 41), "  Cannot Create Printer - brak folderu   ");
  EXPECT_EQ(w.snapshots.back()[18].substr(31, 41), "           no/such/dir/out.pdf           ");
}

TEST(PlainPrinter, RangeMarginAndUnendedLastLine) {
  test::ViewerWorld w;
  spit("log.txt", "l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6");
  w.viewer.printer.printer_device = "out.txt";
  PRNTYPEFILE_X(w.ctx, w.viewer.printer, "log.txt", 2, 3, 5);
  EXPECT_EQ(test::slurp("out.txt"), "\r\n  l3\r\n  l4\r\n");
  PRNTYPEFILE_X(w.ctx, w.viewer.printer, "log.txt", 0, 0, kLastLineOfFile);
  EXPECT_EQ(test::slurp("out.txt"), "\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\n");
}

TEST(PlainPrinter, LongLinesAcrossBlocksAreSentWhole) {
  test::ViewerWorld w;
  const std::string big(45000, 'q');
  spit("log.txt", "a\r\n" + big + "\r\nb\r\n");
  w.viewer.printer.printer_device = "out.txt";
  PRNTYPEFILE_X(w.ctx, w.viewer.printer, "log.txt", 0, 2, kLastLineOfFile);
  // Every character of it, in printed lines of 80 columns at most, each after the first indented.
  std::istringstream printed(test::slurp("out.txt"));
  std::string line, joined;
  ASSERT_TRUE(std::getline(printed, line));
  EXPECT_EQ(line, "\r");
  while (std::getline(printed, line) && line != "b\r") {
    EXPECT_LE(line.size(), 81u);  // 80 columns and the CR
    EXPECT_EQ(line.rfind("    ", 0) == 0, !joined.empty());
    joined += line.substr(joined.empty() ? 0 : 4, line.size() - (joined.empty() ? 1 : 5));
  }
  EXPECT_EQ(joined, big);
  EXPECT_EQ(line, "b\r");
}

// An error-log record longer than the paper is wide: 77 characters fit a line of the page
// printer at 10 per inch, 80 columns the plain printer less its margin. The rest, with the
// refused article's price, goes on the next printed line, indented by four.
std::string long_record(size_t head) {
  std::string record =
      cp852("Kasa 01 odrzuciła towar (Alt+W wyśle go ponownie): I#00;1;5901234123457;");
  record.resize(head, 'M');
  return record + "CENA;3,99;A;3;KONIEC";
}

TEST(PagePrinter, LineWiderThanThePageContinuesIndented) {
  test::ViewerWorld w;
  spit("log.txt", "Nie wyslano 10:00 15.05\r\n" + long_record(77) + "\r\nnastepny\r\n");
  W32TYPEFILE_X(w.ctx, "log.txt", "out.pdf", 0, 0, kLastLineOfFile);
  const WordBox kasa = word_box("Kasa"), tail = word_box("CENA;3,99;A;3;KONIEC");
  const WordBox next = word_box("nastepny");
  // The tail starts its own line, four characters (of 7.2 points) in from the left edge, whole
  // on the page (A4: 595 points wide), and the next record line comes after it.
  EXPECT_NEAR(tail.x_min - kasa.x_min, 4 * 7.2, 1.0);
  EXPECT_NEAR(tail.y_min - kasa.y_min, 12, 1.0);
  EXPECT_NEAR(tail.x_max - tail.x_min, 20 * 7.2, 1.0);
  EXPECT_LT(tail.x_max, 595);
  EXPECT_NEAR(next.y_min - tail.y_min, 12, 1.0);
}

// Escape sequences take no column and composed letters one; neither is ever cut in two.
TEST(LineFold, CountsPrintedColumnsAndCutsNoSequence) {
  struct Case {
    std::string line;
    size_t width;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", 6, {""}},
      {"abcdef", 6, {"abcdef"}},
      {"abcdefgh", 6, {"abcdef", "    gh"}},
      {"ab\x1b(s3Bcdef", 6, {"ab\x1b(s3Bcdef"}},
      {"abcde\x1b(s3Bfg", 6, {"abcde\x1b(s3Bf", "    g"}},
      {"abcdea\b,b", 6, {"abcdea\b,", "    b"}},
      {"abcdefa\b,", 6, {"abcdef", "    a\b,"}},
      {"abcdefghijkl", 6, {"abcdef", "    gh", "    ij", "    kl"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fold_line(c.line, c.width), c.pieces) << c.line;
  }
}

TEST(PlainPrinter, LineWiderThanThePaperContinuesIndented) {
  for (const int margin : {0, 2}) {
    SCOPED_TRACE(margin);
    test::ViewerWorld w;
    spit("log.txt", long_record(80 - margin) + "\r\n");
    w.viewer.printer.printer_device = "out.txt";
    PRNTYPEFILE_X(w.ctx, w.viewer.printer, "log.txt", margin, 0, kLastLineOfFile);
    const std::string blanks(static_cast<size_t>(margin), ' ');
    EXPECT_EQ(test::slurp("out.txt"), "\r\n" + blanks +
                                          long_record(80 - margin).substr(0, 80 - margin) + "\r\n" +
                                          blanks + "    CENA;3,99;A;3;KONIEC\r\n");
  }
}

// A print that cannot be made says why: a file in a missing folder, a device that is full (the
// stream's last bytes go at its close). The old text stays the beginning of the message.
TEST(PlainPrinter, FailuresSayWhy) {
  struct Case {
    const char* device;
    std::string error;
  } cases[] = {
      {"no/such/dir/out.txt", "Error TERM/3  Create error: no/such/dir/out.txt - brak folderu"},
      {"/dev/full", "Error TERM/4  Write error: /dev/full - brak miejsca na dysku"},
  };
  for (const Case& c : cases) {
    test::ViewerWorld w;
    spit("log.txt", "alpha\r\nbeta\r\n");
    w.viewer.printer.printer_device = c.device;
    PRNTYPEFILE_X(w.ctx, w.viewer.printer, "log.txt", 0, 0, kLastLineOfFile);
    EXPECT_EQ(w.errors, std::vector<std::string>{c.error});
  }
}

TEST(PrintPrompt, F5AsksForAMarginAndPrintsToTheConfiguredFile) {
  test::ViewerWorld w;
  spit("vat.ini", "[System]\r\nPrinterName=druk.txt\r\n");
  spit("log.txt", "alpha\r\nbeta\r\n");
  w.press({key::kF5});  // the answer to the prompt
  w.type("5");
  w.press({key::kEnter});
  ASSERT_TRUE(DRUKOWAC(w.ctx, w.viewer.printer));
  EXPECT_NE(w.snapshots[0][17].find("PRZYGOTUJ  DRUKARKE"), std::string::npos);
  ASSERT_TRUE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt"));
  EXPECT_NE(w.snapshots[1][17].find("Lewy margines:"), std::string::npos);
  EXPECT_EQ(test::slurp("druk.txt"), "\r\n     alpha\r\n     beta\r\n");
  EXPECT_EQ(w.viewer.printer.printer_device, "");  // the device is set back
}

TEST(PrintPrompt, EscOrAPrinterThatStaysNotReadyCancels) {
  test::ViewerWorld w;
  spit("vat.ini", "[System]\r\nPrinterName=DEFAULT\r\nPrinterType=WIN32\r\n");
  w.press({key::kEsc});
  EXPECT_FALSE(DRUKOWAC(w.ctx, w.viewer.printer));
  if (!platform::default_printer_ready()) {
    w.press({key::kEnter, key::kEnter});
    EXPECT_FALSE(DRUKOWAC(w.ctx, w.viewer.printer));
    EXPECT_NE(w.snapshots.back()[17].find("DRUKARKA NIE JEST GOTOWA"), std::string::npos);
  }
}

TEST(PrintPrompt, PortMenuChoosesLpt2WhichNeedsNoReadyTest) {
  test::ViewerWorld w;
  spit("vat.ini", "[System]\r\nPrinterName=DEFAULT\r\n");
  spit("lpt.txt", "");
  w.press({key::kTab, key::kDown, key::kEnter});
  EXPECT_TRUE(DRUKOWAC(w.ctx, w.viewer.printer));
  EXPECT_EQ(w.viewer.printer.M_LPT, "LPT2");
  EXPECT_EQ(w.viewer.printer.printer_device, "LPT2");
  EXPECT_NE(w.snapshots[1][17].find("2. LPT2"), std::string::npos);
  // Without the marker file Tab is just a key.
  test::ViewerWorld v;
  v.press({key::kTab, key::kEnter});
  DRUKOWAC(v.ctx, v.viewer.printer);
  EXPECT_EQ(v.viewer.printer.M_LPT, "");
}

TEST(PrintPrompt, EqualFirstAndLastLinePrintsNothing) {
  test::ViewerWorld w;
  page_printer_config();
  spit("log.txt", numbered_lines(5));
  w.keyboard.set_lastkey(key::kEnter);
  EXPECT_FALSE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt", "     3", "     3"));
  EXPECT_FALSE(w.ctx.fs.exists("out.pdf"));
  w.keyboard.set_lastkey(key::kEsc);
  EXPECT_FALSE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt"));
}

TEST(PrintPrompt, WithoutConfigurationTheJobGoesToLpt1) {
  test::ViewerWorld w;
  spit("log.txt", numbered_lines(2));
  w.keyboard.set_lastkey(key::kEnter);
  EXPECT_TRUE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt"));
  EXPECT_TRUE(w.ctx.fs.exists("vat.ini"));  // created empty
  EXPECT_EQ(test::slurp("vat.ini"), "");
  // Here no parallel port can be opened: the failure names LPT1 (where a port exists, the lines
  // went to it).
  if (!w.errors.empty()) {
    EXPECT_NE(w.errors[0].find("LPT1"), std::string::npos) << w.errors[0];
  }
}

// A port is opened, never created: where the device is missing the job is not appended to a new
// regular file; the operator gets the retryable "Create error" naming the port.
TEST(PlainPrinter, MissingPortFailsLoudlyAndCreatesNothing) {
  test::ViewerWorld w;
  EXPECT_EQ(platform::open_port_device("lp9"), nullptr);
  EXPECT_FALSE(w.ctx.fs.exists("lp9"));
  spit("lp9", "");  // a device that exists (a file stands in for it) is opened
  EXPECT_NE(platform::open_port_device("lp9"), nullptr);

  const std::string device = platform::plain_device_path("LPT1");
  if (std::filesystem::exists(device)) GTEST_SKIP() << device << " exists here";
  spit("log.txt", numbered_lines(2));
  w.viewer.printer.printer_device = "LPT1";
  PRNTYPEFILE_X(w.ctx, w.viewer.printer, "log.txt", 0, 0, kLastLineOfFile);
  ASSERT_EQ(w.errors.size(), 1u);
  EXPECT_NE(w.errors[0].find("Create error: LPT1"), std::string::npos) << w.errors[0];
  EXPECT_FALSE(std::filesystem::exists(device));
}

// The bottom margin follows the page's orientation: after ESC &l1O and a form feed the page is
// landscape, and every line drawn lies on a page (none below its lower edge).
TEST(PagePrinter, LandscapePagesKeepTheirLines) {
  test::ViewerWorld w;
  spit("wide.txt", "\x1b&l1O\f" + numbered_lines(120, "POZ"));
  W32TYPEFILE_X(w.ctx, "wide.txt", "out.pdf", 0, 0, kLastLineOfFile);
  const std::string html = run_command("pdftotext -bbox out.pdf - 2>/dev/null");
  const std::regex page_re("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">([\\s\\S]*?)</page>");
  const std::regex word_re("yMax=\"([0-9.]+)\">POZ([0-9]+)</word>");
  std::set<int> seen;
  int landscape_pages = 0;
  for (std::sregex_iterator p(html.begin(), html.end(), page_re), end; p != end; ++p) {
    const double width = std::stod((*p)[1]), height = std::stod((*p)[2]);
    if (width > height) ++landscape_pages;
    const std::string body = (*p)[3];
    for (std::sregex_iterator m(body.begin(), body.end(), word_re); m != end; ++m) {
      EXPECT_LE(std::stod((*m)[1]), height) << "POZ" << (*m)[2];
      seen.insert(std::stoi((*m)[2]));
    }
  }
  EXPECT_GE(landscape_pages, 2);
  EXPECT_EQ(seen.size(), 120u);  // no line lost below a page's edge
}

// The port menu shows its selection in a colour distinct from the other item, also under the
// viewer's colours (standard and enhanced both black on white).
TEST(PrintPrompt, PortMenuShowsItsSelection) {
  test::ViewerWorld w;
  spit("vat.ini", "[System]\r\nPrinterName=druk.txt\r\n");
  spit("lpt.txt", "");
  w.screen.colours.set("N/W");
  std::vector<std::pair<platform::Attr, platform::Attr>> shown;  // LPT1, LPT2 at each wait
  auto snapshot = w.keys.on_wait;
  w.keys.on_wait = [&](double seconds) {
    if (w.screen.text(16).find("1. LPT1") != std::string::npos)
      shown.emplace_back(w.screen.at(16, 48).attr, w.screen.at(17, 48).attr);
    snapshot(seconds);
  };
  w.press({key::kTab, key::kDown, key::kEnter});
  EXPECT_TRUE(DRUKOWAC(w.ctx, w.viewer.printer));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].first, shown[0].second);
  EXPECT_EQ(shown[1].first, shown[0].second);  // Down moved the selection to LPT2
  EXPECT_EQ(shown[1].second, shown[0].first);
}

TEST(EscapeCodes, ReadAndSplitHelpers) {
  EscCode code;
  std::string s = "\x1b(s3B";
  EXPECT_EQ(ESCREAD(s, 0, &code), 4);
  EXPECT_EQ(code.group, "(s");
  EXPECT_EQ(code.number, 3);
  EXPECT_EQ(code.letter, 'B');
  s = "\x1b(8U";
  EXPECT_EQ(ESCREAD(s, 0, &code), 3);
  EXPECT_EQ(code.group, "(");
  EXPECT_EQ(code.number, 8);
  s = "\x1b&d@";
  EXPECT_EQ(ESCREAD(s, 0, &code), 3);
  EXPECT_EQ(code.number, 0);
  EXPECT_EQ(ESCREAD("\x1b(s12", 0, &code), -1);  // runs past the end
  EXPECT_EQ(POLSKIE("a\b,"), "\xA5");
  EXPECT_EQ(POLSKIE("Z\b."), "\xBD");
  EXPECT_EQ(POLSKIE("Z\b'"), "\x8D");
  EXPECT_EQ(POLSKIE("L\b/"), "\x9D");
  EXPECT_EQ(POLSKIE("x\by"), "xy");
  EXPECT_EQ(ADVD("a;b;"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(ADVD("a, b", ", "), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace rd
