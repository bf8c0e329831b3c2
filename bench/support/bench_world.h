// The program's context over test doubles (a fake clock, scripted keys and processes, a screen in
// memory) and the real file system in a temporary working directory: what the benchmarks that
// run the system's routines on a database they built share. Table errors go to stderr.
#pragma once

#include <cstdio>

#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "support/counting_fs.h"
#include "support/fakes.h"

namespace rd::bench {

struct World {
  rd::test::TempDir dir;            // first: the working directory of everything below
  rd::test::CountingFileSystem fs;  // every file goes through it
  rd::test::FakeClock clock;
  rd::test::ScriptedKeys keys{clock};
  rd::platform::Keyboard keyboard{keys, clock};
  rd::platform::Screen screen;
  rd::test::ScriptedProcesses processes;
  rd::tables::TableEnv env{fs, clock, [](const rd::platform::RuntimeError& e) {
                             std::fprintf(stderr, "%s\n", e.message().c_str());
                             return rd::platform::ErrorAction::Default;
                           }};
  rd::Context ctx{rd::Services{fs, clock, keyboard, screen, processes}, env};
  int postings = 0;  // sales files posted so far (the posting benchmark)
};

}  // namespace rd::bench
