// Reporting damaged files through the table environment (see corruption.h).
#include "tables/corruption.h"

#include "tables/table_errors.h"
#include "tables/work_areas.h"

namespace rd::tables {

std::string corruption_operation(const Corruption& damage) {
  return damage.file + " (" + damage.reason + ", byte " + std::to_string(damage.offset) + ")";
}

platform::ErrorAction report_corruption(TableEnv& env, Corruption damage) {
  // The error is built while `damage` is still whole, because the move below leaves its strings
  // unspecified. Noting comes before raising, so the environment already has the damage when the
  // error is raised.
  const platform::RuntimeError error = tables_error(error_code::kCorruption, "Corruption detected",
                                                    corruption_operation(damage), false);
  env.note_corruption(std::move(damage));
  return env.raise(error);
}

}  // namespace rd::tables
