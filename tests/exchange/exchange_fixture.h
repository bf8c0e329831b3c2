// A context for the exchange tests: the real file system in a fresh temporary working directory,
// a fake clock, scripted keys and a scripted driver.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/context.h"
#include "support/fakes.h"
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
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace rd::test
