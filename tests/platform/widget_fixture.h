// A memory screen and a scripted keyboard for the widget tests. A script that runs out of keys
// throws, so a widget that fails to end makes the test fail instead of waiting forever.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/console/screen.h"
#include "platform/keyboard.h"
#include "support/fakes.h"

namespace rd::test {

struct WidgetFixture {
  FakeClock clock;
  ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;

  WidgetFixture() {
    keys.on_wait = [this](double) {
      if (keys.empty()) throw std::runtime_error("the key script ran out");
    };
  }
  void type(std::initializer_list<int> codes) {
    for (int c : codes) keys.push(c);
  }
  void type(const std::string& text) { keys.push_text(text); }
};

}  // namespace rd::test
