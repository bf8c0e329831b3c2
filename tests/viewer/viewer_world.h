// A context for the viewer and printing tests: the real file system in a fresh temporary working
// directory, the memory screen, a fake clock and scripted keys. Keys are given times in the
// future, one every ten seconds, so that a redraw's keyboard polls do not take them and a
// one-second message window does not swallow them. A blocking wait with no key left fails the
// test instead of hanging it.
#pragma once

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "support/command_output.h"
#include "support/fakes.h"
#include "support/file_bytes.h"
#include "tables/work_areas.h"
#include "viewer/viewer_session.h"

namespace rd::test {

struct ViewerWorld {
  ViewerWorld() {
    keys.on_wait = [this](double seconds) {
      if (seconds < 60) return;
      snapshots.push_back(screen_rows());
      if (keys.empty())
        throw std::runtime_error("the program waits for a key the test never gives");
    };
  }
  TempDir dir;
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  ScriptedProcesses processes;
  std::vector<std::string> errors;  // run-time errors reported, as their messages
  tables::TableEnv env{platform::real_file_system(), clock,
                       [this](const platform::RuntimeError& e) {
                         errors.push_back(e.message());
                         return platform::ErrorAction::Default;
                       }};
  Context ctx{Services{platform::real_file_system(), clock, keyboard, screen, processes}, env};
  ViewerSession viewer;  // what the running program keeps for the viewer
  // The screen at every wait for a key (before the key is taken).
  std::vector<std::array<std::string, platform::kRows>> snapshots;
  double next_key_time = 0;

  // Keys one after another, each ten seconds after the previous one.
  void press(std::initializer_list<int> codes) {
    for (int code : codes) {
      next_key_time = std::max(next_key_time, clock.monotonic()) + 10;
      keys.push(code, next_key_time);
    }
  }
  void type(const std::string& text) {
    for (unsigned char c : text) press({c});
  }

  std::array<std::string, platform::kRows> screen_rows() const {
    std::array<std::string, platform::kRows> rows;
    for (int r = 0; r < platform::kRows; ++r) rows[r] = screen.text(r);
    return rows;
  }
};

// Lines "line 1" ... "line n", each ended by CR LF.
inline std::string numbered_lines(int n, const std::string& prefix = "line ") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += prefix + std::to_string(i) + "\r\n";
  return text;
}

inline std::string padded(const std::string& text, size_t width = platform::kCols) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// Output of a shell command (tools of poppler-utils in the printing tests).
inline std::string run_command(const std::string& command) { return command_output(command); }

}  // namespace rd::test
