// A context for the exchange tests: the real file system in a fresh temporary working directory,
// a fake clock, scripted keys and a scripted driver.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "support/fakes.h"
#include "support/file_bytes.h"
#include "tables/work_areas.h"

namespace rd::test {

struct ExchangeWorld {
  TempDir dir;
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  ScriptedProcesses processes;
  tables::TableEnv env{platform::real_file_system(), clock, nullptr};
  Context ctx{Services{platform::real_file_system(), clock, keyboard, screen, processes}, env};
  ActivityLog log{ctx};
};

}  // namespace rd::test
