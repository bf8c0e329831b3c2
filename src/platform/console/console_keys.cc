// Windows console key events into key codes: cursor and page keys, F1-F10, Alt+F5, Alt+letters,
// Ctrl+PgUp/PgDn, and characters in CP852.
#include "platform/console/console_keys.h"

#include "platform/console/key_decoder.h"
#include "platform/keyboard.h"

namespace rd::platform {

int translate_console_key(const ConsoleKeyEvent& e) {
  using namespace console;
  if (!e.key_down) return 0;
  bool ctrl = (e.control_state & (kLeftCtrl | kRightCtrl)) != 0;
  bool altgr = (e.control_state & kRightAlt) != 0 && (e.control_state & kLeftCtrl) != 0;
  bool alt = (e.control_state & (kLeftAlt | kRightAlt)) != 0 && !altgr;
  uint16_t vk = e.virtual_key;
  switch (vk) {
    case kVkUp:
      return key::kUp;
    case kVkDown:
      return key::kDown;
    case kVkLeft:
      return key::kLeft;
    case kVkRight:
      return key::kRight;
    case kVkHome:
      return key::kHome;
    case kVkEnd:
      return key::kEnd;
    case kVkPrior:
      return ctrl && !altgr ? key::kCtrlPgUp : key::kPgUp;
    case kVkNext:
      return ctrl && !altgr ? key::kCtrlPgDn : key::kPgDn;
    case kVkInsert:
      return key::kIns;
    case kVkDelete:
      return key::kDel;
    case kVkBack:
      return key::kBackspace;
    case kVkTab:
      return key::kTab;
    case kVkReturn:
      return key::kEnter;
    case kVkEscape:
      return key::kEsc;
    default:
      break;
  }
  if (vk >= kVkF1 && vk <= kVkF10) {
    int n = vk - kVkF1 + 1;
    if (n == 5 && alt) return key::kAltF5;
    return n == 1 ? key::kF1 : -(n - 1);
  }
  if (alt && vk >= 'A' && vk <= 'Z') return alt_key_for_letter(static_cast<char>(vk));
  if (alt) return 0;  // Alt with anything else has no code of its own
  return e.ch;
}

}  // namespace rd::platform
