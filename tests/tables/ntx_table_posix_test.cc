// Indexes kept by the table layer on real files: keys of appended and changed records, seek by the
// ledger key, the rd5471-dbcheck index commands (verify, keys, reindex, index), an independent
// reader (Perl's XBase::Index) walking our files, and four processes sharing one table with
// three open indexes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>

#include "platform/clock.h"
#include "support/command_output.h"
#include "tables/key_expression.h"
#include "tables/ntx_build.h"
#include "tables/ntx_verify.h"
#include "tables/table_fixture.h"

namespace rd::test {
namespace {

using tables::Value;

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs a command line through the shell (test-built names and fixed arguments only).
Outcome run(const std::string& command) {
  const test::CommandOutput r = test::run_command_line(command + " 2>&1");
  return {r.exit_code(), r.out};
}

std::string dbcheck(const std::string& args) {
  return built_program("rd5471-dbcheck") + " " + args;
}

std::vector<std::pair<uint32_t, std::string>> walked(const std::string& path) {
  auto file =
      platform::real_file_system().open(path, platform::OpenMode::Read, platform::Share::None);
  std::vector<std::pair<uint32_t, std::string>> out;
  if (!file) return out;
  for (const auto& e : tables::ntx::walk_index(*file).entries) out.push_back({e.record, e.key});
  return out;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

class NtxTable : public TableTest {
 protected:
  static std::vector<tables::FieldDef> ledger_fields() {
    return {{"PKASA", 'C', 2, 0}, {"KOD13", 'C', 13, 0}, {"CENA", 'N', 10, 2}, {"DATA", 'D', 8, 0}};
  }
  // Fills one record with values drawn from `rng`.
  static void fill(tables::Table& t, std::mt19937& rng) {
    char code[16];
    std::snprintf(code, sizeof code, "59%011u", static_cast<unsigned>(rng() % 100000));
    t.replace("PKASA", Value::C(rng() % 2 ? "01" : "02"));
    t.replace("KOD13", Value::C(code));
    t.replace(
        "CENA",
        Value::N(platform::Decimal(static_cast<int>(rng() % 200000) - 100000).shifted_right(2)));
    t.replace("DATA", Value::D(platform::julian_from_ymd(2024, 1, 1) + rng() % 400));
  }
};

TEST_F(NtxTable, IndexesStayCurrentAndTheToolsAgree) {
  ASSERT_TRUE(tables::create_table(env_, "led", ledger_fields()));
  std::mt19937 rng(5);
  {
    auto t = tables::open_table(env_, "led", "led", false);
    ASSERT_TRUE(t);
    for (int i = 0; i < 1500; ++i) {
      ASSERT_TRUE(t->append_blank());
      fill(*t, rng);
      t->unlock();
    }
    ASSERT_TRUE(t->create_index("led1", "pkasa+DESCEND(kod13)"));
    ASSERT_TRUE(t->create_index("led2", "cena"));
    ASSERT_TRUE(t->create_index("led3", "DTOS(data)+pkasa"));
    // Appends and key changes after the build go into all three.
    for (int i = 0; i < 1500; ++i) {
      ASSERT_TRUE(t->append_blank());
      fill(*t, rng);
      t->unlock();
    }
    for (int i = 0; i < 400; ++i) {
      ASSERT_TRUE(t->go_to(1 + rng() % 3000));
      ASSERT_TRUE(t->lock_record());
      fill(*t, rng);
      if (i % 10 == 0) t->delete_record();
      t->unlock();
    }
    // Seek by the ledger key: register, then the reversed article code.
    ASSERT_TRUE(t->go_to(77));
    std::string code = t->get_string("KOD13");
    std::string kasa = t->get_string("PKASA");
    ASSERT_TRUE(t->set_order(1));
    EXPECT_TRUE(t->seek(kasa + tables::descend_bytes(code), false));
    EXPECT_EQ(t->get_string("KOD13"), code);
    EXPECT_TRUE(t->seek("02", true));
    EXPECT_EQ(t->get_string("PKASA"), "02");
  }
  EXPECT_EQ(error_texts(), "");

  Outcome verify = run(dbcheck("verify led led1 led2 led3"));
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(verify.out, "ok\n");

  // keys: one line per record, numbers in order (the negative form sorts below the positive).
  Outcome keys = run(dbcheck("keys led2 led"));
  ASSERT_EQ(keys.status, 0) << keys.out;
  auto entries = walked("led2.ntx");
  ASSERT_EQ(entries.size(), 3000u);
  std::string expected;
  for (const auto& [r, k] : entries) expected += std::to_string(r) + "\t" + k + "\n";
  EXPECT_EQ(keys.out, expected);
  {
    auto t = tables::open_table(env_, "led", "led", true);
    platform::Decimal previous = -1000000000;
    for (const auto& [r, k] : entries) {
      t->go_to(r);
      platform::Decimal cena = t->get_number("CENA");
      ASSERT_LE(previous, cena) << "record " << r << " key " << k;
      previous = cena;
    }
  }

  // The independent reader walks each file in the same order with the same keys and records.
  for (const char* name : {"led1.ntx", "led2.ntx", "led3.ntx"}) {
    Outcome perl =
        run(std::string("perl -MXBase::Index -e '") + "my $i = XBase::Index->new(\"" + name +
            "\", type => \"C\") or die;"
            "$i->prepare_select; while (my ($k, $v) = $i->fetch) {"
            " print \"$v \", unpack(\"H*\", $k), \"\\n\" }'");
    ASSERT_EQ(perl.status, 0) << perl.out;
    std::string ours;
    for (const auto& [r, k] : walked(name)) ours += std::to_string(r) + " " + hex(k) + "\n";
    EXPECT_EQ(perl.out, ours) << name;
  }

  // A damaged page: verify names it; reindex rebuilds from the stored expression.
  std::string bytes = file_bytes("led1.ntx");
  uint32_t root = tables::ntx::get32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
  bytes[root] = static_cast<char>(0xFF);
  write_bytes("led1.ntx", bytes);
  verify = run(dbcheck("verify led led1 led2"));
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.out.find("led1.ntx: page " + std::to_string(root) + ": key count"),
            std::string::npos)
      << verify.out;
  EXPECT_EQ(verify.out.find("led2.ntx"), std::string::npos) << verify.out;
  Outcome reindex = run(dbcheck("reindex led led1"));
  EXPECT_EQ(reindex.status, 0) << reindex.out;
  EXPECT_EQ(run(dbcheck("verify led led1 led2 led3")).out, "ok\n");

  // A key that no longer matches its record is found too.
  {
    auto t = tables::open_table(env_, "led", "led", true);
    ASSERT_TRUE(t->go_to(5));
    t->replace("PKASA", Value::C("99"));  // no index open: led1 and led3 go stale
  }
  verify = run(dbcheck("verify led led1"));
  EXPECT_EQ(verify.status, 1);
  EXPECT_NE(verify.out.find("led1.ntx: record 5: key"), std::string::npos) << verify.out;

  // index: a lost file built anew; an expression outside the accepted forms is refused.
  std::remove("led3.ntx");
  EXPECT_EQ(run(dbcheck("index led led3 'DTOS(data)+pkasa'")).status, 0);
  EXPECT_EQ(run(dbcheck("reindex led led1")).status, 0);
  EXPECT_EQ(run(dbcheck("verify led led1 led2 led3")).out, "ok\n");
  Outcome bad = run(dbcheck("index led led4 \"SYSTEM('ls')\""));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("SYSTEM('ls')"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("unknown function"), std::string::npos) << bad.out;
}

// Three processes append to one shared table with three open indexes while a fourth changes key
// fields of existing records; afterwards every index holds each record once, with its key.
// The keys listing of an index whose lines take more bytes than its pages (one-byte keys, ten-digit
// record numbers, full pages) comes out whole: its buffer grows past the first guess.
TEST_F(NtxTable, KeysListingLongerThanItsIndexComesOutWhole) {
  ASSERT_TRUE(tables::create_table(env_, "shortkey", {{"MAG", 'C', 1, 0}}));
  tables::ntx::KeySorter keys(1);
  for (uint32_t i = 0; i < 10000; ++i) keys.add(std::string(1, 'A' + i % 26), 4000000000u + i);
  keys.sort();
  {
    auto file = platform::real_file_system().open("shortkey.ntx", platform::OpenMode::Create,
                                                  platform::Share::None);
    std::string error;
    ASSERT_TRUE(file && tables::ntx::write_index(*file, tables::ntx::make_header(1, 0, "mag"), keys,
                                                 &error))
        << error;
  }
  std::string expected;
  for (const auto& [r, k] : walked("shortkey.ntx")) expected += std::to_string(r) + "\t" + k + "\n";
  ASSERT_GT(expected.size(),
            static_cast<size_t>(platform::real_file_system().file_size("shortkey.ntx")));
  Outcome listed = run(dbcheck("keys shortkey shortkey"));
  EXPECT_EQ(listed.status, 0) << listed.out.substr(0, 200);
  EXPECT_EQ(listed.out.size(), expected.size());
  EXPECT_TRUE(listed.out == expected);
}

TEST_F(NtxTable, FourProcessesShareOneTableAndItsIndexes) {
  const int appends = std::getenv("RD_SANITIZED") ? 1500 : 5000;
  ASSERT_TRUE(tables::create_table(env_, "shr", ledger_fields()));
  {
    auto t = tables::open_table(env_, "shr", "shr", true);
    ASSERT_TRUE(t->create_index("shr1", "pkasa+DESCEND(kod13)"));
    ASSERT_TRUE(t->create_index("shr2", "cena"));
    ASSERT_TRUE(t->create_index("shr3", "DTOS(data)+kod13"));
  }
  std::vector<pid_t> children;
  for (int worker = 0; worker < 4; ++worker) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid != 0) {
      children.push_back(pid);
      continue;
    }
    std::mt19937 rng(100 + worker);
    auto t = tables::open_table(env_, "shr", "shr", false);
    bool ok = t && t->open_index("shr1") && t->open_index("shr2") && t->open_index("shr3");
    if (worker < 3) {
      for (int i = 0; ok && i < appends;) {
        if (!t->append_blank()) {
          env_.set_neterr(false);  // another station holds the next record's lock: again
          continue;
        }
        fill(*t, rng);
        t->unlock();
        ++i;
      }
    } else {
      for (int i = 0; ok && i < appends / 2; ++i) {
        uint32_t count = t->record_count();
        if (count == 0 || !t->go_to(1 + rng() % count) || !t->lock_record()) continue;
        t->replace("KOD13", Value::C("77" + std::to_string(rng() % 1000000)));
        t->replace("CENA", Value::N(-static_cast<int>(rng() % 1000)));
        t->unlock();
      }
    }
    t.reset();
    _exit(ok && errors_.empty() ? 0 : 1);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker " << pid;
  }
  Outcome verify = run(dbcheck("verify shr shr1 shr2 shr3"));
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(verify.out, "ok\n");
  for (const char* name : {"shr1.ntx", "shr2.ntx", "shr3.ntx"}) {
    EXPECT_EQ(walked(name).size(), static_cast<size_t>(3 * appends)) << name;
  }
}

}  // namespace
}  // namespace rd::test
