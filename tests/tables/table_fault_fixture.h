// Fixture of the failed- and interrupted-write tests: appends named records through a given
// file system and lists the names a fresh open sees.
#pragma once

#include <string>

#include "support/fault_fs.h"
#include "tables/table_fixture.h"

namespace rd::test {

class Faults : public TableTest {
 protected:
  // Appends `n` records named "R<i>" through `env` in the given mode.
  static bool append_named(tables::TableEnv& env, bool exclusive, int n) {
    auto t = tables::open_table(env, "t", "", exclusive);
    if (!t) return false;
    bool ok = true;
    for (int i = 1; i <= n && ok; ++i) {
      ok = t->append_blank() && t->replace("NAME", tables::Value::C("R" + std::to_string(i)));
    }
    t->flush();  // closed as the program closes a table: flushed first, then released
    return ok;
  }
  // Opens with the real file system; the names of the visible records.
  std::string names(bool exclusive) {
    auto t = tables::open_table(env_, "t", "", exclusive);
    if (!t) return "unopenable";
    std::string s;
    for (t->go_top(); !t->eof(); t->skip()) s += t->get_string("NAME").substr(0, 2);
    return s;
  }
};

}  // namespace rd::test
