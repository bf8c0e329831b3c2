// The work areas 1 to 250: one table each under an alias, one current area, and the table layer's
// environment (file system, clock, error hook, network-error flag).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/runtime_error.h"
#include "tables/corruption.h"
#include "tables/table.h"

namespace rd::tables {

inline constexpr int kWorkAreas = 250;

class TableEnv {
 public:
  TableEnv(platform::FileSystem& fs, platform::Clock& clock, platform::ErrorHook hook)
      : fs_(fs), clock_(clock), hook_(std::move(hook)) {}
  platform::FileSystem& fs() { return fs_; }
  platform::Clock& clock() { return clock_; }
  // Reports a run-time error; returns the action chosen (Quit is handled by the hook). While
  // quiet, the hook is not called and the operation fails quietly (Default).
  platform::ErrorAction raise(const platform::RuntimeError& error);
  void set_hook(platform::ErrorHook hook) { hook_ = std::move(hook); }
  // Quiet at the end of the run (after Quit, while the tables are closed for the last time) and
  // while a table is destroyed: nobody is asked any more, and an error there is left to the
  // checks of the next start.
  void set_quiet(bool quiet) { quiet_ = quiet; }
  bool quiet() const { return quiet_; }
  bool neterr() const { return neterr_; }
  void set_neterr(bool value) { neterr_ = value; }
  // Damage reported through report_corruption (corruption.h): how often, and the last one.
  void note_corruption(Corruption damage) {
    ++corruptions_;
    last_corruption_ = std::move(damage);
  }
  int corruptions() const { return corruptions_; }
  const Corruption& last_corruption() const { return last_corruption_; }

  // State stamps (Table::state_stamp): a new number at every call, never 0, never repeated.
  uint64_t next_stamp() { return ++last_stamp_; }
  // Notes a write to a table file by any table of this environment.
  void note_write(const std::string& path) { last_write_[path] = next_stamp(); }
  // The stamp of the last write noted for the file; 0 when none was.
  uint64_t last_write(const std::string& path) const {
    auto it = last_write_.find(path);
    return it == last_write_.end() ? 0 : it->second;
  }

 private:
  platform::FileSystem& fs_;
  platform::Clock& clock_;
  platform::ErrorHook hook_;
  bool neterr_ = false;
  bool quiet_ = false;
  int corruptions_ = 0;
  Corruption last_corruption_;
  uint64_t last_stamp_ = 0;
  std::unordered_map<std::string, uint64_t> last_write_;  // normalized path -> stamp
};

// Keeps the environment quiet for as long as it lives, then puts back what was before.
class QuietErrors {
 public:
  explicit QuietErrors(TableEnv& env) : env_(env), was_quiet_(env.quiet()) { env.set_quiet(true); }
  ~QuietErrors() { env_.set_quiet(was_quiet_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  TableEnv& env_;
  bool was_quiet_;
};

// Creates a new table file (".dbf" added when missing) from a field list; replaces any file of
// that name. The new file is header + 0x1A. False (through the hook) when it cannot be written.
bool create_table(TableEnv& env, std::string_view name, const std::vector<FieldDef>& fields);

// Opens a table. Null when it failed: a sharing refusal raises the network-error flag quietly,
// anything else went through the error hook.
std::unique_ptr<Table> open_table(TableEnv& env, std::string_view name, std::string_view alias,
                                  bool exclusive);

class WorkAreas {
 public:
  explicit WorkAreas(TableEnv& env) : env_(env) {}
  TableEnv& env() { return env_; }

  // Opens a table in the current area (closing what it held) under `alias`. Clears the
  // network-error flag first; false with the flag raised on a sharing refusal.
  bool use(std::string_view name, std::string_view alias, bool exclusive);
  void select(int area);                // 1..250
  bool select(std::string_view alias);  // false when no area holds that alias
  int selected() const { return current_; }
  // The table in the current area / in an area / under an alias; null when none.
  Table* current() { return area(current_); }
  Table* area(int number);
  Table* alias(std::string_view alias);
  // The first area from `first` to `last` holding no table; 0 when all hold one.
  int free_area(int first, int last);
  // Closing flushes the table first (its errors go through the hook, where Quit may end the
  // program and leave the table in its area), then releases it.
  void close();  // the current area
  void close(int number);
  void close_all();
  void unlock_all();  // every lock of every area
  // Every open table flushed, and its files and those of its indexes added to `out` (for
  // FileSystem::sync_files).
  void add_files(std::vector<platform::File*>* out);

 private:
  TableEnv& env_;
  std::array<std::unique_ptr<Table>, kWorkAreas + 1> areas_;
  int current_ = 1;
};

}  // namespace rd::tables
