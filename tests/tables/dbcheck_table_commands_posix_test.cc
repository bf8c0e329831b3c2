// rd5471-dbcheck dump and copy, run as the administrator runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"
#include "tables/table_fixture.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

using tables::Value;

// Tables are made in the test process through the library, then the built program is run on them
// through the shell and judged by its exit code and its captured output. Each run overwrites
// out.txt and err.txt, so a test reads them before it calls tool() again. make_table leaves three
// records: one filled, one deleted and one blank.
class DbcheckTables : public TableTest {
 protected:
  // Runs the tool; its exit code, with standard output and error in out.txt / err.txt.
  int tool(const std::string& args) {
    std::string cmd = built_program("rd5471-dbcheck") + " " + args + " >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    // WEXITSTATUS has a meaning only after a normal exit. The -1 for any other end cannot be
    // mistaken for an exit code, which lies in 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void make_table() {
    ASSERT_TRUE(tables::create_table(env_, "t", simple_fields()));
    auto t = tables::open_table(env_, "t", "", false);
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", Value::C("\xA5le")));  // CP852 bytes pass through as they are
    ASSERT_TRUE(t->replace("QTY", Value::N(-2.5_dec)));
    ASSERT_TRUE(t->replace("DAY", Value::D(platform::julian_from_ymd(2024, 2, 29))));
    ASSERT_TRUE(t->replace("OK", Value::L(true)));
    ASSERT_TRUE(t->append_blank());
    ASSERT_TRUE(t->replace("NAME", Value::C("gone")));
    ASSERT_TRUE(t->delete_record());
    ASSERT_TRUE(t->append_blank());
  }
};

TEST_F(DbcheckTables, DumpShowsStructureAndEveryStoredRecord) {
  make_table();
  ASSERT_EQ(tool("dump t"), 0) << file_bytes("err.txt");
  // Character values keep their padding to the field's 10 places, while numbers are shown without
  // it, -2.5 as -2.50 for the two decimals. A blank number or date gives an empty column and a
  // blank logical gives F.
  EXPECT_EQ(file_bytes("out.txt"),
            "NAME\tC\t10\t0\nQTY\tN\t8\t2\nDAY\tD\t8\t0\nOK\tL\t1\t0\n"
            "1\t \t\xA5le       \t-2.50\t20240229\tT\n"
            "2\t*\tgone      \t\t\tF\n"
            "3\t \t          \t\t\tF\n");
  EXPECT_EQ(file_bytes("err.txt"), "");
}

TEST_F(DbcheckTables, CopyKeepsTheUndeletedRecords) {
  make_table();
  ASSERT_EQ(tool("copy t.dbf copied"), 0) << file_bytes("err.txt");
  ASSERT_EQ(tool("dump copied.dbf"), 0);
  // The deleted record is left out, so the blank one, third in the source, becomes record 2.
  EXPECT_EQ(file_bytes("out.txt"),
            "NAME\tC\t10\t0\nQTY\tN\t8\t2\nDAY\tD\t8\t0\nOK\tL\t1\t0\n"
            "1\t \t\xA5le       \t-2.50\t20240229\tT\n"
            "2\t \t          \t\t\tF\n");
}

TEST_F(DbcheckTables, UnsoundInputExitsOneWithOneLine) {
  write_bytes("bad.dbf", std::string("\x41", 1) + std::string(70, '\0'));
  for (const char* args : {"dump bad", "copy bad other", "dump missing"}) {
    EXPECT_EQ(tool(args), 1) << args;
    std::string err = file_bytes("err.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("Error TABLES/10"), std::string::npos) << err;
  }
  EXPECT_NE(file_bytes("err.txt").find("missing.dbf"), std::string::npos);
  // A copy from an unsound source must not leave a target file behind.
  EXPECT_FALSE(std::ifstream("other.dbf").good());
}

}  // namespace
}  // namespace rd::test
