// The one path for damage found in a stored file (table, index, memory file): every reader that
// meets bytes it cannot understand reports them here, so one breakpoint catches every case and
// the environment keeps the last one for whoever asks afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime_error.h"

namespace rd::tables {

class TableEnv;

// Damage in a file: which file, where, and what was wrong there.
struct Corruption {
  std::string file;
  uint64_t offset = 0;  // bytes from the start of the file to the damaged part
  std::string reason;
};

// Records the damage in the environment and raises "Corruption detected" (TABLES/1012) with the
// file, reason and offset through its error hook. Reading the same bytes again cannot help, so
// Retry is not offered: Default (go on without the damaged part) or Quit. Returns the action.
platform::ErrorAction report_corruption(TableEnv& env, Corruption damage);

// The operation text of the error: "file (reason, byte offset)".
std::string corruption_operation(const Corruption& damage);

}  // namespace rd::tables
