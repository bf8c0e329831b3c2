// rd5471-sampledb: the sample database read back by independent readers (python3-dbfread for the
// tables, Perl's XBase::Index for the index order), by the integrity walk of rd5471-dbcheck, and
// by our own table layer the way the program opens it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/file_system.h"
#include "support/fakes.h"
#include "support/file_bytes.h"
#include "tables/key_expression.h"
#include "tables/mem_file.h"
#include "tables/work_areas.h"

namespace rd {
namespace {

using test::slurp;

// Runs a shell command line of the test itself (fixed text, no outside input); returns its
// standard output, and its exit status in *status.
std::string run(const std::string& command, int* status) {
  *status = std::system((command + " > cmd.out 2> cmd.err").c_str());
  return slurp("cmd.out");
}

std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Prints facts about the tables as key=value lines, read with python3-dbfread.
const char* kReadBack = R"PY(
import dbfread, sys
def rows(path):
    return list(dbfread.DBF(path, encoding='cp852', char_decode_errors='strict'))
period = sys.argv[1]
f = rows('firma.dbf')[0]
print('bmr=' + f['BMR'])
print('company=' + (f['NODB'] + f['NODB1']).upper())
t = dbfread.DBF(period + '/as.dbf', encoding='cp852')
print('fields=' + ','.join(t.field_names))
live = list(t)
print('rows=%d' % len(live))
print('deleted=%d' % len(t.deleted))
print('mags=' + ''.join(sorted(set(r['MAG'] for r in live))))
print('vat=' + '|'.join(sorted(set(r['PODATEK0'] for r in live))))
polish = sum(1 for r in live if any(c in r['NAZWA'] for c in 'ĄĆĘŁŃÓŚŹŻąćęłńóśźż'))
print('polish=%d' % polish)
if 'KOD13' in t.field_names:
    codes = [r['KOD13'] for r in live if r['MAG'] == '1']
    def ean_ok(c):
        if len(c) == 7 and c.startswith('28'):
            return True
        if len(c) != 13 or not c.isdigit():
            return False
        s = sum(int(d) * (1 if i % 2 == 0 else 3) for i, d in enumerate(c[:12]))
        return (10 - s % 10) % 10 == int(c[12])
    print('codes_ok=%d' % sum(ean_ok(c) for c in codes))
    print('codes=%d' % len(codes))
    print('unique=%d' % len(set(codes)))
print('prices=%d' % sum(1 for r in live if r['CENA2'] > 0))
print('promo=%d' % sum(1 for r in live if (r['CENA3'] or 0) > 0))
slow = {r['RD']: r['NRD'] for r in rows(period + '/slow.dbf')}
print('slow_sd=%d' % slow['SD'])
print('kinds=%d' % len(slow))
headers = rows(period + '/dowod.dbf')
print('sd_docs=%d' % sum(1 for h in headers if h['RD'] == 'SD'))
lines = rows(period + '/dow.dbf')
print('lines=%d' % len(lines))
print('pk=%d' % len(rows(period + '/pk.dbf')))
)PY";

const char* kIndexOrder = R"PL(
use XBase::Index;
my $i = XBase::Index->new($ARGV[0], type => 'ntx') or die XBase::Index->errstr;
$i->prepare_select;
while (my ($k, $v) = $i->fetch) { print "$v\n"; }
)PL";

// One fact a line: name=value (values may hold blanks).
std::map<std::string, std::string> facts(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

struct Made {
  test::TempDir dir;
  int status = -1;
  explicit Made(const std::string& options) {
    run(test::built_program("rd5471-sampledb") + " db " + options, &status);
  }
};

TEST(SampleDb, WithKod13ReadBackByIndependentReaders) {
  Made made("--articles 400 --period 05/24");
  ASSERT_EQ(made.status, 0) << slurp("cmd.err");
  std::filesystem::current_path("db");
  std::ofstream("read_back.py") << kReadBack;
  int status = 0;
  std::string out = run(python() + " read_back.py 24/05", &status);
  ASSERT_EQ(status, 0) << slurp("cmd.err");
  auto f = facts(out);
  EXPECT_EQ(f["bmr"], "05/24");
  EXPECT_EQ(f["company"].find("MIRA"), std::string::npos);  // no customer switch by accident
  for (const char* field :
       {"MAG", "INDEKS", "KOD13", "NAZWA", "JM", "CENA0", "PODATEK0", "SWW", "PKWIU", "ILOSC",
        "B_R_I", "B_R_I_SD", "DATA_PZ", "ILOSC_PZ", "ILOSC_SD", "DATA_SD", "CENA2", "CENA3"}) {
    EXPECT_NE(("," + f["fields"] + ",").find(std::string(",") + field + ","), std::string::npos)
        << field;
  }
  EXPECT_GT(std::stoi(f["rows"]), 400);  // some articles in several warehouses
  EXPECT_GE(f["mags"].size(), 3u);
  EXPECT_EQ(f["vat"], " 0| 5| 8|23|ZW");
  EXPECT_GT(std::stoi(f["polish"]), 100);
  EXPECT_EQ(f["codes_ok"], f["codes"]);
  EXPECT_EQ(f["unique"], f["codes"]);
  EXPECT_GT(std::stoi(f["promo"]), 0);
  EXPECT_EQ(f["slow_sd"], f["sd_docs"]);  // the counter is the last SD number given
  EXPECT_GE(std::stoi(f["kinds"]), 4);
  EXPECT_GT(std::stoi(f["lines"]), 0);

  // The settings file holds the VAT groups at the usual rates.
  tables::VariableStore settings;
  ASSERT_TRUE(tables::restore_mem(platform::real_file_system(), "parametr.mem", settings));
  std::map<std::string, std::string> groups = {
      {"J_PTUA", "23"}, {"J_PTUB", " 8"}, {"J_PTUC", " 5"}, {"J_PTUD", " 0"}, {"J_PTUZ", "ZW"}};
  for (const auto& [name, rate] : groups) {
    ASSERT_TRUE(settings.has(name)) << name;
    EXPECT_EQ(settings.find(name)->str, rate) << name;
  }
  EXPECT_TRUE(settings.has("J_PTUF"));
  EXPECT_TRUE(settings.has("J_NAZWA"));

  // Every table and index is sound by the integrity walk.
  std::filesystem::current_path("24/05");
  std::string check = test::built_program("rd5471-dbcheck") + " verify ";
  for (const char* args :
       {"as as as2 as3", "dow dow1 dow2 dow3", "dowod dowod1 dowod2", "slow slow", "pk pk"}) {
    EXPECT_EQ(run(check + args, &status), "ok\n") << args;
    EXPECT_EQ(status, 0) << args;
  }
  // Perl's XBase::Index walks the stock indexes in the order our keys give.
  std::ofstream("order.pl") << kIndexOrder;
  for (const char* index : {"as", "as2", "as3"}) {
    std::string theirs = run(std::string("perl order.pl ") + index + ".ntx", &status);
    ASSERT_EQ(status, 0) << slurp("cmd.err");
    std::string ours =
        run(test::built_program("rd5471-dbcheck") + " keys " + index + " as | cut -f1", &status);
    EXPECT_EQ(theirs, ours) << index;
    EXPECT_FALSE(theirs.empty());
  }
}

TEST(SampleDb, OpenedAsTheProgramOpensIt) {
  Made made("--articles 300 --period 11/23");
  ASSERT_EQ(made.status, 0) << slurp("cmd.err");
  std::filesystem::current_path("db");
  test::FakeClock clock;
  tables::TableEnv env(platform::real_file_system(), clock, nullptr);
  auto as = tables::open_table(env, "23\\11\\as", "as", false);
  ASSERT_NE(as, nullptr);
  ASSERT_TRUE(as->open_index("23\\11\\as"));
  ASSERT_TRUE(as->open_index("23\\11\\as2"));
  ASSERT_TRUE(as->open_index("23\\11\\as3"));
  // Order 1 finds an article by warehouse and index; order 2 by the descending form of its code.
  ASSERT_TRUE(as->seek("100000002"));
  std::string code = as->get_string("KOD13");
  ASSERT_EQ(code.size(), 13u);
  ASSERT_TRUE(as->set_order(2));
  EXPECT_TRUE(as->seek(tables::descend_bytes(code)));
  EXPECT_EQ(as->get_string("INDEKS"), "00000002");
}

TEST(SampleDb, WithoutKod13) {
  Made made("--articles 50 --no-kod13 --period 01/25");
  ASSERT_EQ(made.status, 0) << slurp("cmd.err");
  std::filesystem::current_path("db/25/01");
  EXPECT_FALSE(std::filesystem::exists("as3.ntx"));
  int status = 0;
  EXPECT_EQ(run(test::built_program("rd5471-dbcheck") + " verify as as as2", &status), "ok\n");
  test::FakeClock clock;
  tables::TableEnv env(platform::real_file_system(), clock, nullptr);
  auto as = tables::open_table(env, "as", "as", false);
  ASSERT_NE(as, nullptr);
  EXPECT_FALSE(as->has_field("KOD13"));
  EXPECT_TRUE(as->has_field("INDEKS"));
}

TEST(SampleDb, BadArgumentsAreRefused) {
  test::TempDir dir;
  int status = 0;
  for (const char* args : {"", "db --articles x", "db --period 13/24", "db --bogus"}) {
    run(test::built_program("rd5471-sampledb") + " " + args, &status);
    EXPECT_NE(status, 0) << args;
    EXPECT_FALSE(slurp("cmd.err").empty()) << args;
  }
}

}  // namespace
}  // namespace rd
