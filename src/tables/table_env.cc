// The table layer's environment: reporting run-time errors through the hook.
#include "tables/work_areas.h"

namespace rd::tables {

platform::ErrorAction TableEnv::raise(const platform::RuntimeError& error) {
  if (!hook_ || quiet_) return platform::ErrorAction::Default;
  platform::ErrorAction action = hook_(error);
  if (action == platform::ErrorAction::Retry && !error.can_retry) {
    return platform::ErrorAction::Default;
  }
  return action;
}

}  // namespace rd::tables
