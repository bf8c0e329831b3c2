// The Windows console key translation as a table of key event records.
#include "platform/console/console_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace rd::platform {
namespace {

using namespace console;

TEST(ConsoleKeys, TranslatesEventRecords) {
  struct Case {
    ConsoleKeyEvent event;
    int code;
  };
  const Case cases[] = {
      {{true, kVkUp, 0, kEnhanced}, key::kUp},
      {{true, kVkDown, 0, 0}, key::kDown},  // keypad arrow, NumLock off
      {{true, kVkLeft, 0, kEnhanced}, key::kLeft},
      {{true, kVkRight, 0, kEnhanced}, key::kRight},
      {{true, kVkHome, 0, kEnhanced}, key::kHome},
      {{true, kVkEnd, 0, kEnhanced}, key::kEnd},
      {{true, kVkPrior, 0, kEnhanced}, key::kPgUp},
      {{true, kVkNext, 0, kEnhanced}, key::kPgDn},
      {{true, kVkPrior, 0, kEnhanced | kLeftCtrl}, key::kCtrlPgUp},
      {{true, kVkNext, 0, kEnhanced | kRightCtrl}, key::kCtrlPgDn},
      {{true, kVkInsert, 0, kEnhanced}, key::kIns},
      {{true, kVkDelete, 0, kEnhanced}, key::kDel},
      {{true, kVkBack, 8, 0}, key::kBackspace},
      {{true, kVkTab, 9, 0}, key::kTab},
      {{true, kVkReturn, 13, 0}, key::kEnter},
      {{true, kVkEscape, 27, 0}, key::kEsc},
      {{true, kVkF1, 0, 0}, key::kF1},
      {{true, kVkF1 + 1, 0, 0}, key::kF2},
      {{true, kVkF1 + 4, 0, 0}, key::kF5},
      {{true, kVkF1 + 4, 0, kLeftAlt}, key::kAltF5},
      {{true, kVkF10, 0, 0}, key::kF10},
      {{true, 'Q', 0, kLeftAlt}, key::kAltQ},
      {{true, 'M', 0, kRightAlt}, key::kAltM},
      {{true, 'L', 0, kLeftAlt | kShift}, key::kAltL},
      // AltGr (right Alt + left Ctrl) types the Polish letter: a-ogonek is 0xA5 in CP852.
      {{true, 'A', 0xA5, kRightAlt | kLeftCtrl}, 0xA5},
      {{true, 'A', 'a', 0}, 'a'},
      {{true, 'A', 'A', kShift}, 'A'},
      {{true, 'C', 3, kLeftCtrl}, 3},  // Ctrl+C is a key, not the end of the program
      {{true, '1', 0, kLeftAlt}, 0},
      {{false, 'A', 'a', 0}, 0},       // key released
      {{true, 0x10, 0, kShift}, 0},    // Shift alone
      {{true, 0x12, 0, kLeftAlt}, 0},  // Alt alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate_console_key(c.event), c.code)
        << "vk=" << c.event.virtual_key << " ch=" << int(c.event.ch)
        << " state=" << c.event.control_state;
  }
}

}  // namespace
}  // namespace rd::platform
