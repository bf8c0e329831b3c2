// The database-root check before the start: the company table in any case lets the program start;
// without it the message says where to start it and nothing is created; a company table present
// in two cases gives the message naming both.
#include "app/database_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/case_insensitive_lookup.h"
#include "platform/cp852.h"
#include "support/fakes.h"

namespace rd {
namespace {

namespace fsys = std::filesystem;

struct Case {
  const char* name;
  std::vector<const char*> files;  // in the working directory before the check
  const char* message_part;        // nullptr: the directory is a database root
};

TEST(DatabaseRoot, TheCompanyTableInAnyCaseMakesTheRoot) {
  const Case cases[] = {
      {"as the program writes it", {"firma.dbf"}, nullptr},
      {"upper case", {"FIRMA.DBF"}, nullptr},
      {"mixed case", {"Firma.Dbf", "AS.DBF"}, nullptr},
      {"empty folder", {}, "nie jest katalogiem głównym bazy programu hurtowni"},
      {"other files only", {"firma.bak", "dane.dbf"}, "\"firma.dbf\""},
      {"two cases", {"Firma.dbf", "FIRMA.DBF"}, "FIRMA.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    platform::forget_directory_listings();
    for (const char* f : c.files) std::ofstream(f) << "x";
    const std::string message = not_database_root(platform::real_file_system());
    if (!c.message_part) {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_NE(message.find(platform::cp852(c.message_part)), std::string::npos) << message;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fsys::directory_iterator(".")) ++entries;
    EXPECT_EQ(entries, c.files.size()) << "the check created a file";
  }
}

}  // namespace
}  // namespace rd
