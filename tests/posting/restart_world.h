// For the tests that stop the program at a write and look at what the next start makes of it: a
// posting world whose program writes through the fault-injecting file system, set up once as a
// model and copied for each stop, and a fresh program (context, clock, keyboard, screen, activity
// log) over the same files, as after a restart.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "posting_world.h"
#include "support/fakes.h"
#include "support/fault_fs.h"

namespace rd::test {

struct RestartWorld {
  FaultFileSystem faults{platform::real_file_system()};
  PostingWorld w{true, &faults};
  // A copy of the working directory `model`.
  explicit RestartWorld(const std::filesystem::path& model) {
    std::filesystem::copy(model, w.dir.path(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
  }
  RestartWorld() = default;  // an empty working directory, for the model
};

// A program started afresh over the working directory's files.
struct RestartedProgram {
  explicit RestartedProgram(platform::ProcessRunner& processes)
      : ctx{Services{platform::real_file_system(), clock, keyboard, screen, processes}, env} {}
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  tables::TableEnv env{platform::real_file_system(), clock, [](const platform::RuntimeError&) {
                         return platform::ErrorAction::Default;
                       }};
  Context ctx;
  ActivityLog log{ctx};
};

// How often `part` occurs in `text`.
inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace rd::test
