// The configuration file "vat.ini": its reading rules and the station / "System" lookup.
#include "viewer/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "viewer/printing.h"
#include "viewer_world.h"

namespace rd {
namespace {

using test::spit;

// Sets COMPUTERNAME for the life of the object (unset with nullptr) and puts it back after.
class StationName {
 public:
  // Reads the old value before the change, as nothing could restore it afterwards. A null name
  // removes the variable, which the lookup treats differently from a name that has no section.
  explicit StationName(const char* name) {
    const char* old = std::getenv("COMPUTERNAME");
    had_ = old != nullptr;
    // Copied at once, because the text getenv points to may not survive the setenv or unsetenv
    // below.
    if (had_) old_ = old;
    if (name)
      setenv("COMPUTERNAME", name, 1);
    else
      unsetenv("COMPUTERNAME");
  }
  ~StationName() {
    if (had_)
      setenv("COMPUTERNAME", old_.c_str(), 1);
    else
      unsetenv("COMPUTERNAME");
  }

 private:
  // Kept apart from old_ so that a variable that was unset is removed again, not left behind as an
  // empty one.
  bool had_ = false;
  std::string old_;
};

struct Case {
  const char* name;
  const char* station;  // COMPUTERNAME, nullptr = unset
  std::string file;
  const char* key;
  // nullopt means the lookup found no value; "" is a found key with nothing after it, as in the
  // "key without =" row. The optional keeps the two from comparing equal.
  std::optional<std::string> expected;
};

TEST(ConfigFile, ValuesAsTheStationAndSystemSectionsGiveThem) {
  // The row with CR LF split over two pieces depends on its lengths: "[System]" with its line end
  // is 10 bytes, the semicolon 1 and the filler 244, 255 in all. The CR is thus byte 256, the last
  // of the first piece, and the LF opens the second. Changing the filler or the section name moves
  // the split and the row no longer tests it.
  const Case cases[] = {
      {"station value", "KASA1", "[System]\r\nPrinterName=LPT2\r\n[KASA1]\r\nPrinterName=x.pdf\r\n",
       "PRINTERNAME", "x.pdf"},
      {"falls back to System", "KASA2",
       "[System]\r\nPrinterName=LPT2\r\n[KASA1]\r\nPrinterName=x.pdf\r\n", "PRINTERNAME", "LPT2"},
      {"empty station value falls back", "KASA1",
       "[System]\r\nPrinterName=LPT2\r\n[KASA1]\r\nPrinterName=\r\n", "PRINTERNAME", "LPT2"},
      {"section and key in any case", "K", "[SYSTEM]\r\nprintertype=WIN32\r\n", "PRINTERTYPE",
       "WIN32"},
      {"value as written", "K", "[system]\r\nPrinterType=win32 \r\n", "PRINTERTYPE", "win32 "},
      {"blank before = keeps the blank", "K", "[System]\r\nPrinterType =WIN32\r\n", "PRINTERTYPE",
       std::nullopt},
      {"last line without CR ignored", "K", "[System]\r\nPrinterType=WIN32", "PRINTERTYPE",
       std::nullopt},
      {"LF alone ends a line (a Linux editor)", "K", "[System]\nPrinterType=WIN32\n", "PRINTERTYPE",
       "WIN32"},
      {"LF lines: station section over System", "KASA1",
       "[System]\nPrinterName=LPT2\n[KASA1]\nPrinterName=/srv/Wydruki/Raport.pdf\n", "PRINTERNAME",
       "/srv/Wydruki/Raport.pdf"},
      {"LF and CR LF lines mixed", "K", "[System]\r\nPrinterName=a\nPrinterType=WIN32\r\n",
       "PRINTERTYPE", "WIN32"},
      {"last line without LF ignored", "K", "[System]\nPrinterType=WIN32", "PRINTERTYPE",
       std::nullopt},
      {"CR LF split over two pieces", "K",
       "[System]\r\n;" + std::string(244, 'c') + "\r\nPrinterType=WIN32\r\n", "PRINTERTYPE",
       "WIN32"},
      {"CR alone ends a line", "K", "[System]\rPrinterType=WIN32\r", "PRINTERTYPE", "WIN32"},
      {"only the first section of a name", "K",
       "[System]\r\nPrinterName=a\r\n[System]\r\nPrinterType=WIN32\r\n", "PRINTERTYPE",
       std::nullopt},
      {"unset station reads the lines before the first section", nullptr,
       "PrinterName=loose.pdf\r\n[System]\r\nPrinterName=sys\r\n", "PRINTERNAME", "loose.pdf"},
      {"section without ]", "K", "[System\r\nPrinterName=s\r\n", "PRINTERNAME", "s"},
      {"comment line is no key", "K", "[System]\r\n;PrinterName=c\r\n", "PRINTERNAME",
       std::nullopt},
      {"key without =", "K", "[System]\r\nPrinterName\r\n", "PRINTERNAME", ""},
      {"value after the first =", "K", "[System]\r\nPrinterName=a=b\r\n", "PRINTERNAME", "a=b"},
      {"a line over the 256-byte pieces", "K",
       "[System]\r\n;" + std::string(600, 'c') + "\r\nPrinterName=" + std::string(300, 'p') +
           "\r\n",
       "PRINTERNAME", std::string(300, 'p')},
      {"no such key", "K", "[System]\r\nOther=1\r\n", "PRINTERNAME", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ViewerWorld w;
    // Has to be a named object: a temporary would put the variable back before the lookup runs.
    StationName station(c.station);
    spit("vat.ini", c.file);
    EXPECT_EQ(GETCFGVALUE(w.ctx.fs, c.key), c.expected);
  }
}

// The station needs no fixing here: without a file, no section can supply the key.
TEST(ConfigFile, MissingFileIsCreatedEmpty) {
  test::ViewerWorld w;
  EXPECT_EQ(GETCFGVALUE(w.ctx.fs, "PRINTERNAME"), std::nullopt);
  EXPECT_TRUE(w.ctx.fs.exists("vat.ini"));
  EXPECT_EQ(test::slurp("vat.ini"), "");
}

TEST(ConfigFile, KeepsEntriesInFileOrder) {
  TINIFILE_X ini = TINIFILE_X::FromText("a=1\r\n;note\r\n[S]\r\nb=2\r\n;x\r\n[T]\r\n");
  // Four top-level entries: a=1, the note, S and T. What follows a section header is counted
  // inside that section. The assertion stops the test before the indexing below could run past the
  // end.
  ASSERT_EQ(ini.Contents.size(), 4u);
  EXPECT_EQ(ini.Contents[1].kind, IniEntry::Kind::Comment);
  EXPECT_EQ(ini.Contents[2].key, "S");
  // b=2 and the comment after it, so comments hold a place within a section too.
  ASSERT_EQ(ini.Contents[2].entries.size(), 2u);
  EXPECT_EQ(ini.Contents[2].entries[0].value, "2");
  // The name is stored as written, "S", but found as "s"; the key b is likewise found as "B".
  EXPECT_EQ(ini.ReadString("s", "B"), "2");
  // T exists but is empty, so the third argument comes back.
  EXPECT_EQ(ini.ReadString("T", "b", "none"), "none");
  // An empty section name reaches the entries ahead of the first header.
  EXPECT_EQ(ini.ReadString("", "A"), "1");
}

TEST(ConfigFile, LowerCaseWin32UsesThePlainDevice) {
  test::ViewerWorld w;
  // With no station and no lines before the first header, both settings come from [System].
  StationName station(nullptr);
  spit("vat.ini", "[System]\r\nPrinterName=druk.pdf\r\nPrinterType=win32\r\n");
  spit("log.txt", "one\r\n");
  // The print routine acts on the last key: Esc would make it return false, and Enter prints with
  // no left margin, hence the unindented line expected below.
  w.keyboard.set_lastkey(platform::key::kEnter);
  ASSERT_TRUE(FILETOPRINTER(w.ctx, w.viewer.printer, "log.txt"));
  // The plain routine wrote the lines as text into the named file.
  EXPECT_EQ(test::slurp("druk.pdf"), "\r\none\r\n");
}

}  // namespace
}  // namespace rd
