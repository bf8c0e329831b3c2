// Translation of Windows console key events into the key codes of the console keyboard
// (platform/keyboard.h). A pure function over the fields of a key event record, so that the
// table of translations is checked on every system, not only on Windows.
#pragma once

#include <cstdint>

namespace rd::platform {

// The fields of a console key event (KEY_EVENT_RECORD) that the translation uses.
struct ConsoleKeyEvent {
  bool key_down = true;
  uint16_t virtual_key = 0;    // VK_... code
  unsigned char ch = 0;        // the character in the input code page (CP852), 0 for none
  uint32_t control_state = 0;  // dwControlKeyState bits
};

// dwControlKeyState bits and virtual key codes, with the values the Windows console uses.
namespace console {
inline constexpr uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kRightCtrl = 0x04, kLeftCtrl = 0x08;
inline constexpr uint32_t kShift = 0x10, kEnhanced = 0x100;
inline constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B;
inline constexpr uint16_t kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24;
inline constexpr uint16_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
inline constexpr uint16_t kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF10 = 0x79;
}  // namespace console

// The key code of one key event; 0 when it gives no key (a key released, a lone Shift, Ctrl or
// Alt, a key the program does not know). Right Alt together with Ctrl is AltGr (Polish letters),
// which types its character; any other Alt with a letter is Alt+letter.
int translate_console_key(const ConsoleKeyEvent& event);

}  // namespace rd::platform
