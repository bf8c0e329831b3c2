// Names the program forms find the wholesale database's files whatever case DOS and Windows
// programs gave them: the same operations over a sample database named in upper case, in mixed
// case and as the program writes names; a name present in two cases; the names of new files; and
// person-given paths used as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/case_insensitive_lookup.h"
#include "platform/cp852.h"
#include "platform/file_name_clash.h"
#include "platform/file_system.h"
#include "support/fakes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

// The sample database, each name as the program spells it and as it lies on disk in each style.
struct SampleName {
  const char* program;  // as the program forms it (backslashes, program's case)
  const char* upper;    // written by a DOS program
  const char* mixed;    // written by a Windows program
  const char* lower;    // written by this program
};
const SampleName kSample[] = {
    {"firma.dbf", "FIRMA.DBF", "Firma.Dbf", "firma.dbf"},
    {"parametr.mem", "PARAMETR.MEM", "Parametr.mem", "parametr.mem"},
    {"FELUS.TXT", "FELUS.TXT", "Felus.txt", "felus.txt"},
    {"DAJ.PL", "DAJ.PL", "Daj.pl", "daj.pl"},
    {"26\\12\\as.dbf", "26/12/AS.DBF", "26/12/As.dbf", "26/12/as.dbf"},
    {"26\\12\\as2.ntx", "26/12/AS2.NTX", "26/12/As2.Ntx", "26/12/as2.ntx"},
    {"26\\12\\dow.dbf", "26/12/DOW.DBF", "26/12/Dow.Dbf", "26/12/dow.dbf"},
    {"robrd\\sd01.pst", "ROBRD/SD01.PST", "Robrd/Sd01.pst", "robrd/sd01.pst"},
};

enum class Style { Upper, Mixed, Lower };
const char* on_disk(const SampleName& n, Style s) {
  return s == Style::Upper ? n.upper : s == Style::Mixed ? n.mixed : n.lower;
}

void put(const fsys::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fsys::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string bytes_of(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry below the working directory, as it lies on disk.
std::set<std::string> entries() {
  std::set<std::string> out;
  for (const auto& e : fsys::recursive_directory_iterator(".")) {
    out.insert(e.path().lexically_relative(".").generic_string());
  }
  return out;
}

// Each file holds the name the program uses for it, so a read shows which file was opened.
void make_sample(Style style) {
  for (const SampleName& n : kSample) put(on_disk(n, style), n.program);
}

class FileNamesTest : public ::testing::TestWithParam<Style> {
 protected:
  void SetUp() override {
    platform::forget_directory_listings();
    make_sample(GetParam());
  }
  test::TempDir dir_;
  platform::FileSystem& fs_ = platform::real_file_system();
};

TEST_P(FileNamesTest, OpenExistsAndSizeFindEveryFile) {
  for (const SampleName& n : kSample) {
    SCOPED_TRACE(n.program);
    EXPECT_TRUE(fs_.exists(n.program));
    std::string got;
    ASSERT_TRUE(fs_.read_file(n.program, &got));
    EXPECT_EQ(got, n.program);
    EXPECT_EQ(fs_.file_size(n.program), static_cast<int64_t>(std::string(n.program).size()));
    EXPECT_GT(fs_.modified_ns(n.program), 0);
    // The same name in upper case, with blanks around it, finds the same file.
    std::string shouted = " " + std::string(n.program) + " ";
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(fs_.read_file(shouted, &got));
    EXPECT_EQ(got, n.program);
  }
}

TEST_P(FileNamesTest, RewritingAFileKeepsItsNameAndMakesNoTwin) {
  const std::set<std::string> before = entries();
  for (const SampleName& n : kSample) {
    SCOPED_TRACE(n.program);
    ASSERT_TRUE(fs_.write_file(n.program, "new"));
    ASSERT_TRUE(fs_.append_file(n.program, "+"));
    EXPECT_EQ(bytes_of(on_disk(n, GetParam())), "new+");
  }
  EXPECT_EQ(entries(), before);
  EXPECT_TRUE(fs_.make_directory("ROBRD"));  // the folder exists in its own case
  EXPECT_EQ(entries(), before);
}

TEST_P(FileNamesTest, NewFilesAreNamedInLowerCaseInsideTheFoldersAsTheyAre) {
  ASSERT_TRUE(fs_.write_file("DATA_IN.TXT", "x"));
  ASSERT_TRUE(fs_.write_file("ROBRD\\D01.DBF", "x"));
  ASSERT_TRUE(fs_.make_directory("26\\12\\NOWY"));
  ASSERT_TRUE(fs_.write_file("26\\12\\NOWY\\AS3X.DBF", "x"));
  const std::string robrd = fsys::path(on_disk(kSample[7], GetParam())).parent_path().string();
  const std::set<std::string> after = entries();
  for (const std::string& made :
       {std::string("data_in.txt"), robrd + "/d01.dbf", std::string("26/12/nowy/as3x.dbf")}) {
    EXPECT_TRUE(after.count(made)) << made;
  }
}

TEST_P(FileNamesTest, EraseAndRenameActOnTheFileAsItLies) {
  const SampleName& as = kSample[4];
  const SampleName& ntx = kSample[5];
  ASSERT_TRUE(fs_.remove("26\\12\\AS.DBF"));
  EXPECT_FALSE(fsys::exists(on_disk(as, GetParam())));
  EXPECT_FALSE(fs_.exists(as.program));
  // Renamed onto a new name: the new name is the program's, in lower case.
  ASSERT_TRUE(fs_.rename("26\\12\\AS2.NTX", "26\\12\\AS2.OLD"));
  EXPECT_FALSE(fsys::exists(on_disk(ntx, GetParam())));
  EXPECT_EQ(bytes_of("26/12/as2.old"), ntx.program);
  // Renamed onto an existing name in another case: that file is replaced, no twin appears.
  const std::set<std::string> before = entries();
  ASSERT_TRUE(fs_.write_file("robrd\\sd01.new", "posted"));
  ASSERT_TRUE(fs_.rename("robrd\\sd01.new", "ROBRD\\SD01.PST"));
  EXPECT_EQ(bytes_of(on_disk(kSample[7], GetParam())), "posted");
  EXPECT_EQ(entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Styles, FileNamesTest,
                         ::testing::Values(Style::Upper, Style::Mixed, Style::Lower),
                         [](const auto& info) {
                           return info.param == Style::Upper   ? std::string("UpperCase")
                                  : info.param == Style::Mixed ? std::string("MixedCase")
                                                               : std::string("AsTheProgramWrites");
                         });

TEST(FileNameClash, TheExactNameWinsOtherwiseTheProgramIsStoppedNamingBoth) {
  test::TempDir dir;
  platform::forget_directory_listings();
  put("26/12/As.dbf", "mixed");
  put("26/12/AS.DBF", "upper");
  platform::FileSystem& fs = platform::real_file_system();
  std::string got;
  ASSERT_TRUE(fs.read_file("26\\12\\AS.DBF", &got));
  EXPECT_EQ(got, "upper");
  ASSERT_TRUE(fs.read_file("26\\12\\As.dbf", &got));
  EXPECT_EQ(got, "mixed");
  for (auto operation : {+[](platform::FileSystem& f) { f.exists("26\\12\\as.dbf"); },
                         +[](platform::FileSystem& f) { f.write_file("26\\12\\as.dbf", "x"); },
                         +[](platform::FileSystem& f) { f.remove("26\\12\\as.dbf"); }}) {
    try {
      operation(fs);
      ADD_FAILURE() << "no clash reported";
    } catch (const platform::FileNameClash& clash) {
      const std::set<std::string> named = {clash.first(), clash.second()};
      EXPECT_EQ(named, (std::set<std::string>{"26/12/AS.DBF", "26/12/As.dbf"}));
    }
  }
  EXPECT_EQ(bytes_of("26/12/As.dbf"), "mixed");  // nothing was written or erased
  EXPECT_EQ(bytes_of("26/12/AS.DBF"), "upper");
}

TEST(FileNameLetters, PolishLettersMatchWithoutRegardToCase) {
  test::TempDir dir;
  platform::forget_directory_listings();
  put(platform::cp852("ŻÓŁĆ/ĄŚŹ.TXT"), "ok");
  std::string got;
  ASSERT_TRUE(platform::real_file_system().read_file(platform::cp852("żółć\\ąśź.txt"), &got));
  EXPECT_EQ(got, "ok");
}

// A remembered listing never hides what another program did since: a file made after a lookup
// found nothing is found, and a file renamed after it was found is found under its new name.
TEST(FileNameListings, ChangesMadeBehindTheProgramAreSeen) {
  test::TempDir dir;
  platform::forget_directory_listings();
  platform::FileSystem& fs = platform::real_file_system();
  put("26/12/AS.DBF", "one");
  EXPECT_FALSE(fs.exists("26\\12\\dow.dbf"));
  put("26/12/DOW.DBF", "made elsewhere");
  EXPECT_TRUE(fs.exists("26\\12\\dow.dbf"));
  std::string got;
  ASSERT_TRUE(fs.read_file("26\\12\\as.dbf", &got));
  fsys::rename("26/12/AS.DBF", "26/12/As.Dbf");
  ASSERT_TRUE(fs.read_file("26\\12\\as.dbf", &got));
  EXPECT_EQ(got, "one");
  EXPECT_FALSE(fsys::exists("26/12/as.dbf"));
  ASSERT_TRUE(fs.write_file("26\\12\\as.dbf", "two"));
  EXPECT_EQ(bytes_of("26/12/As.Dbf"), "two");
  EXPECT_FALSE(fsys::exists("26/12/as.dbf"));
}

// A path a person gave is used as written: an absolute one by the program's file system too, a
// relative one by the file system for given names; a new file keeps the case it was given.
TEST(GivenPaths, AreUsedAsWritten) {
  test::TempDir dir;
  platform::forget_directory_listings();
  put("Sklep/26/12/AS.DBF", "stock");
  const std::string absolute = (dir.path() / "Sklep/26/12/AS.DBF").string();
  std::string got;
  ASSERT_TRUE(platform::real_file_system().read_file(absolute, &got));
  EXPECT_EQ(got, "stock");
  const std::string lowered = (dir.path() / "sklep/26/12/as.dbf").string();
  EXPECT_FALSE(platform::real_file_system().exists(lowered));

  platform::FileSystem& given = platform::given_name_file_system();
  EXPECT_TRUE(given.exists("Sklep\\26\\12\\AS.DBF"));
  EXPECT_FALSE(given.exists("sklep/26/12/as.dbf"));
  ASSERT_TRUE(given.write_file(" Sklep/Wydruki.PDF ", "pdf"));
  EXPECT_EQ(bytes_of("Sklep/Wydruki.PDF"), "pdf");
  ASSERT_TRUE(platform::real_file_system().write_file((dir.path() / "Raport.Txt").string(), "r"));
  EXPECT_EQ(bytes_of("Raport.Txt"), "r");
}

TEST(FileNameComparison, SameFileWithoutRegardToCaseBlanksOrSlashes) {
  EXPECT_TRUE(platform::same_file_name(" 5471ERRO.TXT", "5471erro.txt "));
  EXPECT_TRUE(platform::same_file_name("26\\12\\AS.DBF", "26/12/as.dbf"));
  EXPECT_TRUE(platform::same_file_name(platform::cp852("ŁÓDŹ.TXT"), platform::cp852("łódź.txt")));
  EXPECT_FALSE(platform::same_file_name("as.dbf", "as2.dbf"));
}

}  // namespace
}  // namespace rd
