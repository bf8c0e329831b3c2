// Memory-variable files (".mem"): save the variables matching a mask, restore them additively.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "tables/value.h"

namespace rd::tables {

class TableEnv;  // work_areas.h

// Named variables in creation order; names upper case, at most 10 characters.
class VariableStore {
 public:
  Value* find(std::string_view name);
  const Value* find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name) != nullptr; }
  // The text of a character variable; nullopt when it does not exist or is not a text.
  std::optional<std::string> text(std::string_view name) const;
  // Creates the variable or gives the existing one the new value.
  void set(std::string_view name, const Value& value);
  const std::vector<std::pair<std::string, Value>>& all() const { return vars_; }

 private:
  std::vector<std::pair<std::string, Value>> vars_;
};

// Mask: "J_*" style (a trailing "*" matches anything; otherwise the exact name).
// Writes every character, numeric, date and logical variable matching the mask, then 0x1A.
bool save_mem(platform::FileSystem& fs, std::string_view name, const VariableStore& vars,
              std::string_view mask);
// What a restore read.
struct MemReadReport {
  bool whole = true;      // read to its end; false: a damaged tail (truncated, garbage) was left
  size_t variables = 0;   // variables restored
  size_t damaged_at = 0;  // offset of the first byte not understood (when !whole)
  std::string reason;     // what was wrong there (when !whole)
};

// Additive restore: existing variables take the file's value, new ones are created, others stay.
// False when the file cannot be read; a damaged tail stops the restore (what came before stays),
// and `report` (when given) tells how far the file was understood.
bool restore_mem(platform::FileSystem& fs, std::string_view name, VariableStore& vars,
                 MemReadReport* report = nullptr);
// The same through the table environment's file system; a damaged tail is also reported as
// corruption (file, offset, reason) through report_corruption and so the error hook, whose Default
// goes on with what was read.
bool restore_mem(TableEnv& env, std::string_view name, VariableStore& vars,
                 MemReadReport* report = nullptr);

}  // namespace rd::tables
