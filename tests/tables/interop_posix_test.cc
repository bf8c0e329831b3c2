// Our tables against an independent implementation of the format: tables written by python3-dbf
// are read by our layer with the same values, and tables written by our layer (exclusive use and
// shared appends) are read by python3-dbfread with the same values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/cp852.h"
#include "support/command_output.h"
#include "support/decimal_of.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Value;

const char* kPython = "/usr/bin/python3";

// RD_SOURCE_DIR comes from the build, so the scripts are found in the source tree whatever
// directory the test runs in.
std::string script(const char* name) {
  return std::string(RD_SOURCE_DIR) + "/tests/tables/interop/" + name;
}

// Imports both modules in a throwaway interpreter. A missing interpreter and a missing module both
// give a nonzero status, so either one reads as "not there"; the import error itself is discarded.
bool have_modules() {
  std::string cmd = std::string(kPython) + " -c 'import dbf, dbfread' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& command) { return test::command_output(command); }

// Names are UTF-8 here and pass through cp852() before they are stored or compared.
struct Row {
  const char* name;
  double qty;
  int y, m, d;  // y == 0: empty date
  bool ok;
  bool deleted;
};
// The same rows as in write_with_dbf.py.
const Row kRows[] = {
    {"Zażółć gęślą", 12.5, 2024, 5, 15, true, false},
    {"usunięty", -1, 1999, 12, 31, false, true},
    {"", -3.25, 0, 0, 0, false, false},
    {"też usunięty", 0, 2000, 2, 29, true, true},
    {"ŁÓDŹ", 99999.99, 2024, 1, 1, true, false},
};

// What read_with_dbfread.py prints for those rows.
const char* kDbfreadOutput =
    "fields NAME:C:20:0 QTY:N:10:2 DAY:D:8:0 OK:L:1:0\n"
    "count 3 2\n"
    "-\tNAME='Zażółć gęślą'\tQTY=12.5\tDAY=datetime.date(2024, 5, 15)\tOK=True\n"
    "-\tNAME=''\tQTY=-3.25\tDAY=None\tOK=False\n"
    "-\tNAME='ŁÓDŹ'\tQTY=99999.99\tDAY=datetime.date(2024, 1, 1)\tOK=True\n"
    "*\tNAME='usunięty'\tQTY=-1.0\tDAY=datetime.date(1999, 12, 31)\tOK=False\n"
    "*\tNAME='też usunięty'\tQTY=0.0\tDAY=datetime.date(2000, 2, 29)\tOK=True\n";

class Interop : public TableTest {
 protected:
  // A skip in SetUp keeps the test body from running, so a machine without the modules reports
  // skipped tests, not failures.
  void SetUp() override {
    if (!have_modules()) GTEST_SKIP() << "python3-dbf / python3-dbfread missing (scripts/deps.sh)";
  }
  // Must agree with the "fields" line of kDbfreadOutput, which spells out each name, type, width
  // and decimals.
  static std::vector<tables::FieldDef> fields() {
    return {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
  }
  // The table object is destroyed on return, so the Python reader starts only after our handle is
  // gone. A failed ASSERT leaves this helper only; the calling test goes on.
  void write_rows(const std::string& name, bool exclusive) {
    ASSERT_TRUE(tables::create_table(env_, name, fields()));
    auto t = tables::open_table(env_, name, "", exclusive);
    ASSERT_TRUE(t);
    for (const Row& r : kRows) {
      ASSERT_TRUE(t->append_blank());
      ASSERT_TRUE(t->replace("NAME", Value::C(cp852(r.name))));
      ASSERT_TRUE(t->replace("QTY", Value::N(test::decimal_of(r.qty))));
      ASSERT_TRUE(t->replace("DAY", Value::D(r.y ? platform::julian_from_ymd(r.y, r.m, r.d) : 0)));
      ASSERT_TRUE(t->replace("OK", Value::L(r.ok)));
      // Deletion only marks the record: all five stay in the file, and the reader counts "3 2",
      // live and deleted.
      if (r.deleted) {
        ASSERT_TRUE(t->delete_record());
      }
    }
  }
};

TEST_F(Interop, TablesWrittenByPythonDbfReadWithTheSameValues) {
  ASSERT_EQ(
      std::system((std::string(kPython) + " " + script("write_with_dbf.py") + " py.dbf").c_str()),
      0);
  for (bool exclusive : {false, true}) {
    auto t = tables::open_table(env_, "py", "", exclusive);
    ASSERT_TRUE(t) << error_texts();
    ASSERT_EQ(t->record_count(), 5u);
    for (uint32_t i = 1; i <= 5; ++i) {
      const Row& r = kRows[i - 1];
      ASSERT_TRUE(t->go_to(i));
      std::string name = cp852(r.name);
      // Character fields come back blank-padded to their width in bytes. The conversion must come
      // first: the 12 letters and blanks of the first name are 12 bytes in CP852, leaving 8
      // blanks, but more bytes in UTF-8.
      name.resize(20, ' ');
      EXPECT_EQ(t->get_string("NAME"), name) << i;
      EXPECT_EQ(t->get_number("QTY"), test::decimal_of(r.qty)) << i;
      EXPECT_EQ(t->get_date("DAY"), r.y ? platform::julian_from_ymd(r.y, r.m, r.d) : 0) << i;
      EXPECT_EQ(t->get_logical("OK"), r.ok) << i;
      EXPECT_EQ(t->deleted(), r.deleted) << i;
    }
    // go_to reaches deleted records, while go_top and skip pass over them: records 2 and 4 are
    // marked, so the walk gives "135".
    std::string visible;
    for (t->go_top(); !t->eof(); t->skip()) visible += std::to_string(t->recno());
    EXPECT_EQ(visible, "135");
  }
  EXPECT_TRUE(errors_.empty()) << error_texts();
}

TEST_F(Interop, TablesWeWriteReadWithTheSameValuesByDbfread) {
  write_rows("ours_exclusive", true);
  write_rows("ours_shared", false);  // shared appends: no end byte
  for (const char* name : {"ours_exclusive.dbf", "ours_shared.dbf"}) {
    EXPECT_EQ(run(std::string(kPython) + " " + script("read_with_dbfread.py") + " " + name),
              kDbfreadOutput)
        << name;
  }
}

}  // namespace
}  // namespace rd::test
