// Faults at every write of an operation: through the fault-injecting file system the 1st, 2nd, ...
// write of an append that splits index pages, of a replace that changes a key, and of one whole
// posting run fails (in process) or ends the process (in a forked child, with and without a torn
// write), until the operation runs to its end untouched. After each fault the files are checked:
//   - the table is its header plus whole records (a torn last record is allowed only until the
//     next append, which writes over it) and the header never counts more records than there are;
//   - the table layer reads every table in record order and in every index order without an error;
//   - rd5471-dbcheck verify finds every tree whole, no key naming a record past the record count
//     and one right key per record; only the records the operation was writing may lack their key
//     or still carry the old one;
//   - after a killed child no byte-range lock is left on any file of the database;
//   - a failed write was reported through the error hook and the operation did not claim success;
//   - the next append (from a fresh open) succeeds without an error and leaves all of this sound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/activity_log.h"
#include "exchange/exchange_files.h"
#include "posting/posting_recovery.h"
#include "posting/posting_world.h"
#include "posting/promise_check.h"
#include "posting/sales_document.h"
#include "proof/proof_support.h"
#include "support/command_output.h"
#include "support/fakes.h"
#include "support/fault_fs.h"
#include "tables/dbf_format.h"
#include "tables/dbf_table.h"
#include "tables/key_expression.h"
#include "tables/ntx_format.h"
#include "tables/ntx_verify.h"
#include "tables/work_areas.h"
#include "wholesale/database.h"

namespace rd::test {
namespace {

namespace fsys = std::filesystem;
using Fault = FaultFileSystem::Fault;
using tables::Value;

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::Fail:
      return "fail";
    case Fault::Kill:
      return "kill";
    case Fault::TornKill:
      return "torn kill";
    case Fault::Full:
      return "full disk";
    case Fault::PowerCut:
      return "power cut";
    case Fault::TornPowerCut:
      return "torn power cut";
    case Fault::None:
      break;
  }
  return "none";
}

// --- checks of the files --------------------------------------------------------------------

// One table with its index files (names as the program gives them, without extensions) and the
// records an interrupted operation may have left without their right keys.
struct TableFiles {
  std::string table;
  std::vector<std::string> indexes;
  std::set<uint32_t> loose;       // records being changed
  uint32_t loose_from = 0;        // records from this number on were being appended (0: none)
  bool emptied_each_run = false;  // a torn last record stays until the next run empties it
  bool loose_record(uint32_t r) const {
    return loose.count(r) != 0 || (loose_from != 0 && r >= loose_from);
  }
};

std::string file_path(const std::string& name, const char* extension) {
  return platform::normalize_file_name(tables::with_extension(name, extension));
}

// The raw table file: header, whole records with a deletion byte each, an optional end byte.
void check_table_bytes(const TableFiles& t, bool torn_tail_allowed,
                       std::vector<std::string>* faults) {
  const std::string path = file_path(t.table, ".dbf");
  std::string bytes;
  if (!platform::real_file_system().read_file(path, &bytes)) {
    faults->push_back(path + ": cannot be read");
    return;
  }
  tables::dbf::Header h;
  std::string why;
  if (!tables::dbf::decode_header(bytes, static_cast<int64_t>(bytes.size()), &h, &why)) {
    faults->push_back(path + ": header: " + why);
    return;
  }
  const size_t body = bytes.size() - h.header_length;
  const size_t records = body / h.record_length, rest = body % h.record_length;
  const bool end_byte = rest == 1 && static_cast<uint8_t>(bytes.back()) == tables::dbf::kEndOfFile;
  if (rest != 0 && !end_byte && !torn_tail_allowed && !t.emptied_each_run) {
    faults->push_back(path + ": " + std::to_string(rest) + " bytes after the last whole record");
  }
  if (h.record_count > records) {
    faults->push_back(path + ": header counts " + std::to_string(h.record_count) +
                      " records, the file holds " + std::to_string(records));
  }
  for (size_t r = 0; r < records; ++r) {
    char flag = bytes[h.header_length + r * h.record_length];
    if (flag != tables::dbf::kLive && flag != tables::dbf::kDeleted) {
      faults->push_back(path + ": record " + std::to_string(r + 1) + " has no deletion byte");
      break;
    }
  }
}

// The table layer's own readers: every order from top to end of file, keys in order, no error.
void check_with_table_layer(const TableFiles& t, std::vector<std::string>* faults) {
  FakeClock clock;
  std::vector<std::string> errors;
  tables::TableEnv env(platform::real_file_system(), clock, [&](const platform::RuntimeError& e) {
    errors.push_back(e.message());
    return platform::ErrorAction::Default;
  });
  auto table = tables::open_table(env, t.table, "check", false);
  if (!table) {
    faults->push_back(t.table + ": the table layer cannot open it");
  } else {
    for (const std::string& index : t.indexes) table->open_index(index);
    const uint32_t count = table->record_count();
    for (int order = 0; order <= table->index_count(); ++order) {
      table->set_order(order);
      uint32_t visited = 0;
      std::string last;
      for (table->go_top(); !table->eof() && visited <= 2 * count + 2; table->skip()) {
        ++visited;
        std::string key = table->current_key();
        if (order > 0 && key < last && !t.loose_record(table->recno())) {
          faults->push_back(t.table + ": order " + std::to_string(order) + " goes back at record " +
                            std::to_string(table->recno()));
          break;
        }
        if (!t.loose_record(table->recno())) last = key;
      }
      if (visited > count + 1) {
        faults->push_back(t.table + ": order " + std::to_string(order) + " visits " +
                          std::to_string(visited) + " records of " + std::to_string(count));
      }
    }
  }
  for (const std::string& e : errors) faults->push_back(t.table + ": " + e);
}

// The same checks in process: every tree walked whole, one key per record equal to the record's
// key value, no key naming a record past the record count; the loose records may lack their key
// or carry the old one.
void check_index_keys(const TableFiles& t, bool torn_tail_allowed,
                      std::vector<std::string>* faults) {
  FakeClock clock;
  tables::TableEnv env(platform::real_file_system(), clock, nullptr);
  auto table = tables::open_table(env, t.table, "keys", false);
  if (!table) return;  // reported by the table-layer check
  const uint32_t count = table->record_count();
  for (const std::string& index : t.indexes) {
    const std::string path = file_path(index, ".ntx");
    auto file =
        platform::real_file_system().open(path, platform::OpenMode::Read, platform::Share::Shared);
    if (!file) {
      faults->push_back(path + ": cannot be opened");
      continue;
    }
    tables::ntx::WalkReport report = tables::ntx::walk_index(*file);
    for (const std::string& f : report.faults) {
      if (!(torn_tail_allowed && f.find("not whole pages") != std::string::npos)) {
        faults->push_back(path + ": " + f);
      }
    }
    std::string why;
    auto expression =
        tables::KeyExpression::compile(report.header.expression, table->fields(), &why);
    if (!report.header_ok || !expression) continue;
    std::vector<int> seen(count + 1, 0);
    for (const auto& e : report.entries) {
      if (e.record == 0 || e.record > count) {
        faults->push_back(path + ": key of record " + std::to_string(e.record) +
                          " past the record count " + std::to_string(count));
        continue;
      }
      if (seen[e.record]++)
        faults->push_back(path + ": record " + std::to_string(e.record) + " twice");
      if (t.loose_record(e.record) || !table->go_to(e.record)) continue;
      const std::string want = expression->key([&](int field) { return table->get(field); },
                                               report.header.key_length, report.header.decimals);
      if (e.key != want)
        faults->push_back(path + ": record " + std::to_string(e.record) + ": wrong key");
    }
    for (uint32_t r = 1; r <= count; ++r) {
      if (!seen[r] && !t.loose_record(r))
        faults->push_back(path + ": record " + std::to_string(r) + " missing");
    }
  }
}

// rd5471-dbcheck verify: "ok", or only lines about the loose records' keys.
void check_with_tool(const TableFiles& t, bool torn_tail_allowed,
                     std::vector<std::string>* faults) {
  std::string command =
      built_program("rd5471-dbcheck") + " verify '" + file_path(t.table, ".dbf") + "'";
  for (const std::string& index : t.indexes) command += " '" + file_path(index, ".ntx") + "'";
  command += " 2>&1";
  const test::CommandOutput ran = test::run_command_line(command);
  if (ran.status == -1) {
    faults->push_back("cannot run " + command);
    return;
  }
  const std::string& output = ran.out;
  if (ran.status == 0 && output == "ok\n") return;
  std::istringstream lines(output);
  std::string line;
  bool any = false;
  while (std::getline(lines, line)) {
    any = true;
    size_t at = line.find(": record ");
    bool allowed = false;
    if (at != std::string::npos) {
      uint32_t r = static_cast<uint32_t>(std::strtoul(line.c_str() + at + 9, nullptr, 10));
      size_t after = line.find_first_not_of("0123456789", at + 9);
      std::string rest = after == std::string::npos ? "" : line.substr(after);
      allowed = t.loose_record(r) && (rest == " missing" || rest.rfind(": key ", 0) == 0);
    }
    // An interrupted write at the end of a file leaves a fragment nothing refers to; the next
    // record or page appended is written over it.
    if (torn_tail_allowed && (line.find("bytes after the last whole record") != std::string::npos ||
                              line.find("not whole pages") != std::string::npos)) {
      allowed = true;
    }
    if (!allowed) faults->push_back("rd5471-dbcheck: " + line);
  }
  if (!any) faults->push_back("rd5471-dbcheck: exit status " + std::to_string(ran.status));
}

// `with_tool`: rd5471-dbcheck verify as well (a process per table; the series call it at a share
// of the fault points, at every one with RD_LONG_TESTS=1).
std::vector<std::string> check_files(const std::vector<TableFiles>& tables, bool torn_tail_allowed,
                                     bool with_tool = true) {
  std::vector<std::string> faults;
  for (const TableFiles& t : tables) {
    check_table_bytes(t, torn_tail_allowed, &faults);
    if (!faults.empty()) continue;
    check_with_table_layer(t, &faults);
    check_index_keys(t, torn_tail_allowed, &faults);
    if (with_tool) check_with_tool(t, torn_tail_allowed, &faults);
  }
  return faults;
}

// What the tables hold: every record's bytes in record order and every index's entries in key
// order, for comparing two runs.
std::string contents(const std::vector<TableFiles>& tables) {
  FakeClock clock;
  tables::TableEnv env(platform::real_file_system(), clock, nullptr);
  std::string out;
  for (const TableFiles& t : tables) {
    auto table = tables::open_table(env, t.table, "dump", false);
    if (!table) return out + t.table + ": unopenable";
    out += t.table + ":";
    for (uint32_t r = 1; r <= table->record_count(); ++r) {
      table->go_to(r);
      out += table->deleted() ? "*" : " ";
      for (int f = 0; f < static_cast<int>(table->fields().size()); ++f) out += table->raw(f);
      out += "|";
    }
    for (const std::string& index : t.indexes) {
      auto file = platform::real_file_system().open(
          file_path(index, ".ntx"), platform::OpenMode::Read, platform::Share::Shared);
      if (!file) return out + index + ": unopenable";
      for (const auto& e : tables::ntx::walk_index(*file).entries) {
        out += e.key + "#" + std::to_string(e.record) + "|";
      }
    }
    out += "\n";
  }
  return out;
}

// A hook that answers Retry where it may (the operator repeating the operation) and records.
platform::ErrorHook retrying(std::vector<std::string>* errors) {
  return [errors](const platform::RuntimeError& e) {
    errors->push_back(e.message());
    return e.can_retry ? platform::ErrorAction::Retry : platform::ErrorAction::Default;
  };
}

bool tool_at(int nth) {
  const char* flag = std::getenv("RD_LONG_TESTS");
  return nth % 10 == 1 || (flag && std::string(flag) == "1");
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

// Runs `work(fs, nth, fault)` in a forked child; it arms the fault-injecting file system `fs` at
// `nth` with `fault` where its operation begins.
// True when the child was ended by the fault; false when it ran to its end (and then it must
// have succeeded).
template <typename Work>
bool killed_in_child(int nth, Fault fault, Work work) {
  pid_t pid = fork();
  if (pid == 0) {
    FaultFileSystem faulty(platform::real_file_system());
    _exit(work(faulty, nth, fault) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << nth;
  const bool killed = WIFEXITED(status) && WEXITSTATUS(status) == FaultFileSystem::kKilledExitCode;
  EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << "the untouched run failed at " << nth;
  return killed;
}

bool has_write_error(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) {
    if (e.find("Write error") != std::string::npos) return true;
  }
  return false;
}

// True when every failed write came after the change was made and cost only index pages left
// off the free list; the operation then rightly succeeds (having said so through the hook).
bool only_free_list_lost(const std::vector<std::string>& errors) {
  for (const std::string& e : errors) {
    if (e.find("cannot write the free list") == std::string::npos) return false;
  }
  return !errors.empty();
}

// A torn write over an index page in place leaves a page of two halves that no write order can
// prevent; the check must find the damage in that index alone, and a rebuild of the index (the
// administrator's reindex) must make the files sound again. Other torn writes need no mending.
void expect_torn_page_mended(const std::vector<TableFiles>& tables,
                             const FaultFileSystem::Write& torn, const std::string& where) {
  const std::string torn_file = platform::normalize_file_name(torn.file);
  const bool index_page_in_place =
      torn_file.size() > 4 && torn_file.substr(torn_file.size() - 4) == ".ntx" &&
      torn.offset >= tables::ntx::kPageSize &&
      static_cast<int64_t>(torn.offset + torn.length) <= torn.size_before;
  if (!index_page_in_place) return;
  for (const TableFiles& t : tables) {
    for (const std::string& index : t.indexes) {
      if (file_path(index, ".ntx") != torn_file) continue;
      for (const std::string& fault : check_files({t}, true)) {
        EXPECT_NE(fault.find(torn_file), std::string::npos)
            << where << ": damage outside the torn index: " << fault;
      }
      const std::string command = built_program("rd5471-dbcheck") + " reindex '" +
                                  file_path(t.table, ".dbf") + "' '" + torn_file +
                                  "' > /dev/null 2>&1";
      EXPECT_EQ(std::system(command.c_str()), 0) << where << ": " << command;
    }
  }
}

// --- one table with two indexes, shaped so that the next change splits pages -----------------

// The name index has keys of 100 bytes: 8 keys a page, half 4. Built by single inserts in
// ascending order ("K0001", ...), so every leaf but the last holds 4 keys; then four keys
// before all others ("A001".."A004") fill the first leaf. The first and the last leaf are full;
// with 48 ascending keys the root is full as well.
class SplitTable {
 public:
  enum class Shape { LeafFull, RootFull };
  enum class Op { Append, Replace };

  static std::vector<tables::FieldDef> fields() {
    return {{"NAME", 'C', 100, 0}, {"CODE", 'C', 4, 0}};
  }

  static uint32_t records(Shape shape) { return shape == Shape::RootFull ? 52 : 27; }

  // Creates t.dbf, t1.ntx (NAME) and t2.ntx (CODE) in the working directory.
  static void build(Shape shape) {
    FakeClock clock;
    tables::TableEnv env(platform::real_file_system(), clock, nullptr);
    ASSERT_TRUE(tables::create_table(env, "t", fields()));
    auto t = tables::open_table(env, "t", "", true);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->create_index("t1", "NAME"));
    ASSERT_TRUE(t->create_index("t2", "CODE"));
    const int ascending = static_cast<int>(records(shape)) - 4;
    auto add = [&](const std::string& name) {
      ASSERT_TRUE(t->append_blank());
      ASSERT_TRUE(t->replace("NAME", Value::C(name)));
      char code[16];
      std::snprintf(code, sizeof code, "%04u", t->recno());
      ASSERT_TRUE(t->replace("CODE", Value::C(code)));
    };
    for (int i = 1; i <= ascending; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "K%04d", i);
      add(name);
    }
    for (int i = 1; i <= 4; ++i) add("A00" + std::to_string(i));
  }

  // The root page and the first and last leaf of t1.ntx.
  struct TreeShape {
    tables::ntx::Page root, first_leaf, last_leaf;
    int max_keys = 0;
  };
  static TreeShape shape_of(const std::string& index) {
    std::string bytes;
    platform::real_file_system().read_file(file_path(index, ".ntx"), &bytes);
    TreeShape s;
    tables::ntx::Header h;
    std::string why;
    auto page = [&](uint32_t offset) {
      tables::ntx::Page p;
      tables::ntx::decode_page(reinterpret_cast<const uint8_t*>(bytes.data()) + offset, offset, h,
                               bytes.size(), &p, &why);
      return p;
    };
    if (!tables::ntx::decode_header(reinterpret_cast<const uint8_t*>(bytes.data()), &h, &why)) {
      return s;
    }
    s.max_keys = h.max_keys;
    s.root = page(h.root);
    s.first_leaf = page(s.root.child(0));
    s.last_leaf = page(s.root.right);
    return s;
  }

  static std::vector<TableFiles> files(uint32_t loose, uint32_t appended_from) {
    TableFiles t{"t", {"t1", "t2"}, {}, appended_from};
    if (loose) t.loose.insert(loose);
    return {t};
  }

  // The operation under test, through `env`: opens t with both indexes, changes it, closes it.
  // Append: a blank record (its blank key goes into the full first leaf) named past every key
  // (into the full last leaf). Replace: the record of the root's last key gets a key past every
  // key (its old place loses a key, the full last leaf gains one).
  // `before_close` runs when the change is done and the table is still open.
  static bool run(tables::TableEnv& env, Op op, bool exclusive, uint32_t replaced,
                  const std::function<void()>& before_close = {}) {
    auto t = tables::open_table(env, "t", "", exclusive);
    if (!t || !t->open_index("t1") || !t->open_index("t2")) return false;
    bool ok;
    if (op == Op::Append) {
      ok = t->append_blank() && t->replace("NAME", Value::C("Z-APPENDED"));
    } else {
      ok = t->go_to(replaced) && t->lock_record() && t->replace("NAME", Value::C("Z-REPLACED"));
      t->unlock();
    }
    if (before_close) before_close();
    t->flush();  // closed as the program closes a table: flushed first, then released
    return ok;
  }

  // The next append by another open, with the real file system; true when it went without error.
  static bool next_append(std::vector<std::string>* errors) {
    FakeClock clock;
    tables::TableEnv env(platform::real_file_system(), clock, [&](const platform::RuntimeError& e) {
      errors->push_back(e.message());
      return platform::ErrorAction::Default;
    });
    auto t = tables::open_table(env, "t", "", false);
    bool ok = t && t->open_index("t1") && t->open_index("t2") && t->append_blank() &&
              t->replace("NAME", Value::C("N-NEXT")) && t->replace("CODE", Value::C("NEXT"));
    return ok && errors->empty();
  }
};

struct SplitCase {
  SplitTable::Shape shape;
  SplitTable::Op op;
  const char* name;
};

class WriteFaults : public ::testing::TestWithParam<SplitCase> {
 protected:
  void SetUp() override {
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(access(built_program("rd5471-dbcheck").c_str(), X_OK), 0)
        << "build the rd5471-dbcheck target first";
  }
  // A fresh copy of the shaped table in a new directory; the record the replace changes.
  uint32_t fresh_table() {
    // The old directory goes first: its end steps back to where it was entered from, which
    // would otherwise leave the new one for the folder the test started in.
    dir_.reset();
    dir_ = std::make_unique<TempDir>();
    SplitTable::build(GetParam().shape);
    return SplitTable::shape_of("t1").root.entries.back().record;
  }
  std::unique_ptr<TempDir> dir_;
};

TEST_P(WriteFaults, FixtureIsShapedToSplit) {
  fresh_table();
  auto s = SplitTable::shape_of("t1");
  ASSERT_EQ(s.max_keys, 8);
  EXPECT_TRUE(s.first_leaf.leaf());
  EXPECT_EQ(s.first_leaf.entries.size(), 8u);
  EXPECT_EQ(s.last_leaf.entries.size(), 8u);
  EXPECT_EQ(s.root.entries.size() == 8u, GetParam().shape == SplitTable::Shape::RootFull);
  EXPECT_TRUE(check_files(SplitTable::files(0, 0), false).empty());
}

// Fail: the nth write fails once; the table stays open in process and is closed afterwards.
TEST_P(WriteFaults, EveryFailedWriteIsReportedAndLeavesSoundFiles) {
  for (bool exclusive : {false, true}) {
    int nth = 1;
    for (;; ++nth) {
      const uint32_t replaced = fresh_table();
      const uint32_t count = SplitTable::records(GetParam().shape);
      FaultFileSystem faulty(platform::real_file_system());
      FakeClock clock;
      std::vector<std::string> errors;
      tables::TableEnv env(faulty, clock, [&](const platform::RuntimeError& e) {
        errors.push_back(e.message());
        return platform::ErrorAction::Default;
      });
      faulty.arm(nth, Fault::Fail);
      int writes_before_close = 0;
      const bool ok = SplitTable::run(env, GetParam().op, exclusive, replaced,
                                      [&] { writes_before_close = faulty.writes(); });
      const std::string where =
          std::string(exclusive ? "exclusive" : "shared") + ", write " + std::to_string(nth);
      if (faulty.writes() < nth) {  // ran to its end untouched
        EXPECT_TRUE(ok) << where;
        EXPECT_TRUE(errors.empty()) << where << "\n" << joined(errors);
        EXPECT_EQ(joined(check_files(SplitTable::files(0, 0), false)), "") << where;
        break;
      }
      EXPECT_TRUE(has_write_error(errors)) << where << "\n" << joined(errors);
      // A write of the close (an exclusive table's header and end byte) comes after the result.
      EXPECT_TRUE(!ok || only_free_list_lost(errors) || nth > writes_before_close)
          << where << ": the operation claimed success\n"
          << joined(errors);
      auto files =
          SplitTable::files(GetParam().op == SplitTable::Op::Replace ? replaced : 0, count + 1);
      EXPECT_EQ(joined(check_files(files, false, tool_at(nth))), "") << where;
      std::vector<std::string> next_errors;
      EXPECT_TRUE(SplitTable::next_append(&next_errors)) << where << "\n" << joined(next_errors);
      EXPECT_EQ(joined(check_files(files, false, false)), "") << where << " after the next append";
      if (::testing::Test::HasFailure()) break;
    }
    std::printf("%s %s: %d writes\n", GetParam().name, exclusive ? "exclusive" : "shared", nth - 1);
  }
}

// Kill and torn kill: the nth write ends the child; the parent checks and appends.
// Retry: the operator repeats the operation after the failed write; it then completes, and the
// files hold exactly what the untouched operation leaves.
TEST_P(WriteFaults, EveryRetriedWriteEndsAsTheUntouchedOperation) {
  for (bool exclusive : {false, true}) {
    std::string want;
    {
      const uint32_t replaced = fresh_table();
      FakeClock clock;
      tables::TableEnv env(platform::real_file_system(), clock, nullptr);
      ASSERT_TRUE(SplitTable::run(env, GetParam().op, exclusive, replaced));
      want = contents(SplitTable::files(0, 0));
    }
    for (int nth = 1;; ++nth) {
      const uint32_t replaced = fresh_table();
      FaultFileSystem faulty(platform::real_file_system());
      FakeClock clock;
      std::vector<std::string> errors;
      tables::TableEnv env(faulty, clock, retrying(&errors));
      faulty.arm(nth, Fault::Fail);
      const bool ok = SplitTable::run(env, GetParam().op, exclusive, replaced);
      const std::string where =
          std::string(exclusive ? "exclusive" : "shared") + ", write " + std::to_string(nth);
      const bool reached = faulty.writes() >= nth;
      EXPECT_TRUE(ok) << where << "\n" << joined(errors);
      EXPECT_EQ(errors.size(), reached ? 1u : 0u) << where << "\n" << joined(errors);
      EXPECT_EQ(joined(check_files(SplitTable::files(0, 0), false, tool_at(nth))), "") << where;
      EXPECT_EQ(contents(SplitTable::files(0, 0)), want) << where;
      if (!reached || ::testing::Test::HasFailure()) break;
    }
  }
}

TEST_P(WriteFaults, EveryKilledWriteLeavesSoundFilesAndNoLock) {
  // The writes of the untouched operation, to tell which file each one goes to.
  std::vector<FaultFileSystem::Write> writes;
  {
    const uint32_t replaced = fresh_table();
    FaultFileSystem faulty(platform::real_file_system());
    FakeClock clock;
    tables::TableEnv env(faulty, clock, nullptr);
    faulty.arm(0, Fault::None);
    ASSERT_TRUE(SplitTable::run(env, GetParam().op, false, replaced));
    writes = faulty.log();
  }
  for (Fault fault : {Fault::Kill, Fault::TornKill}) {
    int nth = 1;
    for (;; ++nth) {
      const uint32_t replaced = fresh_table();
      const uint32_t count = SplitTable::records(GetParam().shape);
      const bool killed = killed_in_child(nth, fault, [&](FaultFileSystem& faulty, int n, Fault f) {
        FakeClock clock;
        tables::TableEnv env(faulty, clock, nullptr);
        faulty.arm(n, f);
        return SplitTable::run(env, GetParam().op, false, replaced);
      });
      const std::string where = std::string(fault_name(fault)) + " at write " + std::to_string(nth);
      auto files =
          SplitTable::files(GetParam().op == SplitTable::Op::Replace ? replaced : 0, count + 1);
      EXPECT_EQ(held_locks(fsys::current_path()), 0) << where;
      if (killed && fault == Fault::TornKill && nth <= static_cast<int>(writes.size())) {
        expect_torn_page_mended(files, writes[static_cast<size_t>(nth - 1)], where);
      }
      EXPECT_EQ(joined(check_files(files, fault == Fault::TornKill, tool_at(nth))), "") << where;
      std::vector<std::string> next_errors;
      EXPECT_TRUE(SplitTable::next_append(&next_errors)) << where << "\n" << joined(next_errors);
      EXPECT_EQ(joined(check_files(files, false, false)), "") << where << " after the next append";
      if (!killed || ::testing::Test::HasFailure()) break;
    }
    std::printf("%s %s: %d writes\n", GetParam().name, fault_name(fault), nth - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Splits, WriteFaults,
    ::testing::Values(
        SplitCase{SplitTable::Shape::LeafFull, SplitTable::Op::Append, "AppendLeafSplit"},
        SplitCase{SplitTable::Shape::RootFull, SplitTable::Op::Append, "AppendRootSplit"},
        SplitCase{SplitTable::Shape::LeafFull, SplitTable::Op::Replace, "ReplaceLeafSplit"},
        SplitCase{SplitTable::Shape::RootFull, SplitTable::Op::Replace, "ReplaceRootSplit"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// --- one whole posting run ------------------------------------------------------------------

// A sales document of two lines into the small wholesale database of the posting tests: the
// counter record, the header with its totals, two lines, two stock records, the work table, the
// posting journal and the posted-file marker, each write of them in turn. Besides the files, each
// case checks the promise of the sales road (promise_check.h) after the start-up report that
// follows the run: every sale handed over is in exactly one line counted in its header, or named
// in the error log or the side copy.
class PostingFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(built_program("rd5471-dbcheck").c_str(), X_OK), 0)
        << "build the rd5471-dbcheck target first";
  }
  // A fresh database in a new directory.
  void fresh_world() {
    world_.reset();
    world_ = std::make_unique<PostingWorld>();
    world_->make({{.indeks = "A", .kod13 = "111", .ilosc = 10},
                  {.indeks = "B", .kod13 = "222", .ilosc = 10}});
    // As before a readout: the journal names the sales file as it was (none yet).
    world_->ctx.NR_KASY = "01";
    note_sales_file_before_readout(world_->ctx.fs, world_->ctx.NR_KASY);
    world_->write_sales({sales_[0].line, sales_[1].line, sales_[2].line});
  }
  // The next start's report (with room on the disk again), then the promise.
  std::string promise_after_report() {
    finish_interrupted_posting(world_->ctx, world_->link.log);
    return joined(promise_faults(*world_, sales_));
  }
  // Two sales, and a line with the first three ";" of a sale but no fourth: named as unreadable.
  const std::vector<HandedSale> sales_ = {{sale("111", "500", "2000"), "A"},
                                          {sale("222", "410", "1000"), "B"},
                                          {"S;111;NAZWA;700;1000", "(none)"}};
  // The posting run through `fs`, as the cycle makes it: open (untouched), then with `fs` armed
  // at `nth` with `fault`, post and close. The hook records.
  // With `retried`, the hook answers Retry where it may and records there instead.
  static bool post(PostingWorld& w, FaultFileSystem& fs, int nth, Fault fault,
                   std::vector<std::string>* errors, std::vector<std::string>* activity = nullptr,
                   std::vector<std::string>* retried = nullptr) {
    tables::TableEnv env(fs, w.clock, [&](const platform::RuntimeError& e) {
      if (retried) return retrying(retried)(e);
      if (errors) errors->push_back(e.message());
      return platform::ErrorAction::Default;
    });
    Context ctx(Services{fs, w.clock, w.keyboard, w.screen, w.processes}, env);
    if (!INIT_DBF(ctx)) return false;
    ctx.NR_KASY = "01";
    ctx.OPIS = "Stoisko 1" + std::string(17, ' ');
    ctx.PORT = 1;
    ctx.PS_MAG = "    ";
    ActivityLog log{ctx};
    PostingRun run(ctx, log, w.clock.today());
    fs.arm(nth, fault);
    const bool ok = ZROB_SD_WIRA(run, "data_out.txt", true);
    ctx.areas.close_all();
    if (activity) {
      for (int i = 1; i <= std::min(log.LINIA, 15); ++i) activity->push_back(log.TEKST[i]);
    }
    return ok;
  }
  static std::vector<TableFiles> files() {
    auto p = [](const char* name) { return PostingWorld::path(name); };
    return {{p("as"), {p("as"), p("as2"), p("as3")}, {}, 0},
            {p("dow"), {p("dow1"), p("dow2"), p("dow3")}, {}, 1},
            {p("dowod"), {p("dowod1"), p("dowod2")}, {}, 1},
            {p("slow"), {p("slow")}, {}, 0},
            // The private work table; its index is built anew at every opening of the database.
            {"robrd\\d01", {}, {}, 1, true}};
  }
  // The next append into each document table, from a fresh open with the real file system.
  static bool next_append(std::vector<std::string>* errors) {
    FakeClock clock;
    tables::TableEnv env(platform::real_file_system(), clock, [&](const platform::RuntimeError& e) {
      errors->push_back(e.message());
      return platform::ErrorAction::Default;
    });
    bool ok = true;
    for (const TableFiles& t : files()) {
      if (t.loose_from == 0 || t.table == "robrd\\d01") continue;
      auto table = tables::open_table(env, t.table, "next", false);
      ok = ok && table;
      if (!table) continue;
      for (const std::string& index : t.indexes) ok = table->open_index(index) && ok;
      ok = ok && table->append_blank() && table->replace("RD", Value::C("PZ ")) &&
           table->replace("NRD", Value::C("       9"));
    }
    return ok && errors->empty();
  }
  std::unique_ptr<PostingWorld> world_;
};

TEST_F(PostingFaults, EveryFailedWriteIsReportedAndLeavesSoundFiles) {
  std::set<std::string> unreported;
  int nth = 1;
  for (;; ++nth) {
    fresh_world();
    FaultFileSystem faulty(platform::real_file_system());
    std::vector<std::string> errors, activity;
    const bool ok = post(*world_, faulty, nth, Fault::Fail, &errors, &activity);
    const std::string where = "posting, write " + std::to_string(nth);
    if (faulty.writes() < nth) {
      EXPECT_TRUE(ok) << where;
      EXPECT_TRUE(errors.empty()) << where << "\n" << joined(errors);
      EXPECT_EQ(joined(check_files(files(), false)), "") << where;
      break;
    }
    const FaultFileSystem::Write& failed = faulty.log()[static_cast<size_t>(nth - 1)];
    const std::string name = platform::normalize_file_name(failed.file);
    const bool table_file = name.size() > 4 && (name.substr(name.size() - 4) == ".dbf" ||
                                                name.substr(name.size() - 4) == ".ntx");
    // Writes of the table layer report through its hook; the run's own text files (journal,
    // marker, logs) are listed below.
    if (table_file) {
      EXPECT_FALSE(errors.empty())
          << where << " (" << failed.file << " at " << failed.offset << ") was not reported";
    } else if (errors.empty()) {
      unreported.insert(failed.file);
    }
    EXPECT_EQ(joined(check_files(files(), false, tool_at(nth))), "")
        << where << " (" << failed.file << ")";
    EXPECT_EQ(promise_after_report(), "") << where << " (" << failed.file << ")";
    std::vector<std::string> next_errors;
    EXPECT_TRUE(next_append(&next_errors)) << where << "\n" << joined(next_errors);
    EXPECT_EQ(joined(check_files(files(), false, false)), "") << where << " after the next append";
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("posting: %d writes\n", nth - 1);
  for (const std::string& file : unreported) {
    std::printf("  a failed write of %s goes unreported\n", file.c_str());
  }
}

// Retry at every failed write of the table layer: the run ends with the same document as the
// untouched run (the work table aside, which each run fills anew).
TEST_F(PostingFaults, EveryRetriedWriteEndsAsTheUntouchedRun) {
  auto documents = [] {
    auto f = files();
    f.pop_back();
    return f;
  };
  std::string want;
  {
    fresh_world();
    FaultFileSystem faulty(platform::real_file_system());
    std::vector<std::string> errors;
    ASSERT_TRUE(post(*world_, faulty, 0, Fault::None, &errors));
    want = contents(documents());
  }
  for (int nth = 1;; ++nth) {
    fresh_world();
    FaultFileSystem faulty(platform::real_file_system());
    std::vector<std::string> errors;
    const bool ok = post(*world_, faulty, nth, Fault::Fail, nullptr, nullptr, &errors);
    const std::string where = "posting, write " + std::to_string(nth);
    const bool reached = faulty.writes() >= nth;
    if (reached) {
      const std::string name = platform::normalize_file_name(faulty.log()[nth - 1].file);
      if (name.find(".dbf") == std::string::npos && name.find(".ntx") == std::string::npos) {
        continue;  // the run's own text files: not the table layer's to repeat
      }
    }
    EXPECT_TRUE(ok) << where;
    EXPECT_EQ(errors.size(), reached ? 1u : 0u) << where << "\n" << joined(errors);
    EXPECT_EQ(contents(documents()), want) << where;
    EXPECT_EQ(promise_after_report(), "") << where;
    if (!reached || ::testing::Test::HasFailure()) break;
  }
}

TEST_F(PostingFaults, EveryKilledWriteLeavesSoundFilesAndNoLock) {
  std::vector<FaultFileSystem::Write> writes;
  {
    fresh_world();
    FaultFileSystem faulty(platform::real_file_system());
    std::vector<std::string> errors;
    ASSERT_TRUE(post(*world_, faulty, 0, Fault::None, &errors));
    ASSERT_TRUE(errors.empty()) << joined(errors);
    writes = faulty.log();
  }
  for (Fault fault : {Fault::Kill, Fault::TornKill}) {
    int nth = 1;
    for (;; ++nth) {
      fresh_world();
      const bool killed = killed_in_child(nth, fault, [&](FaultFileSystem& faulty, int n, Fault f) {
        return post(*world_, faulty, n, f, nullptr);
      });
      const std::string where = std::string(fault_name(fault)) + " at write " + std::to_string(nth);
      EXPECT_EQ(held_locks(fsys::current_path()), 0) << where;
      if (killed && fault == Fault::TornKill && nth <= static_cast<int>(writes.size())) {
        expect_torn_page_mended(files(), writes[static_cast<size_t>(nth - 1)], where);
      }
      EXPECT_EQ(joined(check_files(files(), fault == Fault::TornKill, tool_at(nth))), "") << where;
      EXPECT_EQ(promise_after_report(), "") << where;
      EXPECT_EQ(joined(check_files(files(), fault == Fault::TornKill, false)), "")
          << where << " after the report";
      std::vector<std::string> next_errors;
      EXPECT_TRUE(next_append(&next_errors)) << where << "\n" << joined(next_errors);
      EXPECT_EQ(joined(check_files(files(), false, false)), "")
          << where << " after the next append";
      if (!killed || ::testing::Test::HasFailure()) break;
    }
    std::printf("posting %s: %d writes\n", fault_name(fault), nth - 1);
  }
}

// A full disk: every write from the nth on fails, each answered with "Default". The tables stay
// sound, the run writes no document line its journal does not announce, and the next start
// (with room again) reports exactly the sales that are in no document.
TEST_F(PostingFaults, AFullDiskFromEveryWriteOnKeepsThePromise) {
  int nth = 1;
  for (;; ++nth) {
    fresh_world();
    FaultFileSystem faulty(platform::real_file_system());
    std::vector<std::string> errors;
    post(*world_, faulty, nth, Fault::Full, &errors);
    const std::string where = "full disk from write " + std::to_string(nth);
    EXPECT_EQ(joined(check_files(files(), false, tool_at(nth))), "") << where;
    EXPECT_EQ(promise_after_report(), "") << where;
    if (faulty.writes() < nth || ::testing::Test::HasFailure()) break;
  }
  std::printf("posting full disk: %d writes\n", nth - 1);
}

}  // namespace
}  // namespace rd::test
