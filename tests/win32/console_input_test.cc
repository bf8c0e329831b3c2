// Keys through the real Windows console: key event records written into the console's input
// buffer come out of the terminal's key source as the program's key codes. Needs a console; the
// wine test run starts this program on a pseudo-terminal and sets RD_REQUIRE_CONSOLE=1, so that
// a missing console fails instead of skipping.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/terminal.h"
#include "platform/keyboard.h"

namespace rd::platform {
namespace {

INPUT_RECORD key_record(bool down, WORD vk, unsigned char ch, DWORD state, WORD repeat = 1) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = repeat;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(ch);
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

TEST(ConsoleInput, KeyEventRecordsBecomeKeyCodes) {
  std::string error;
  std::unique_ptr<Terminal> terminal = Terminal::open(&error);
  if (!terminal) {
    if (std::getenv("RD_REQUIRE_CONSOLE")) FAIL() << "no console: " << error;
    GTEST_SKIP() << "no console: " << error;
  }
  HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  struct Case {
    INPUT_RECORD record;
    std::vector<int> codes;  // what the record gives, in order
  };
  const Case cases[] = {
      {key_record(true, VK_UP, 0, ENHANCED_KEY), {key::kUp}},
      {key_record(true, VK_DOWN, 0, 0), {key::kDown}},  // keypad arrow, NumLock off
      {key_record(true, VK_NEXT, 0, ENHANCED_KEY | RIGHT_CTRL_PRESSED), {key::kCtrlPgDn}},
      {key_record(true, VK_PRIOR, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED), {key::kCtrlPgUp}},
      {key_record(true, VK_INSERT, 0, ENHANCED_KEY), {key::kIns}},
      {key_record(true, VK_DELETE, 0, ENHANCED_KEY), {key::kDel}},
      {key_record(true, VK_HOME, 0, ENHANCED_KEY), {key::kHome}},
      {key_record(true, VK_END, 0, ENHANCED_KEY), {key::kEnd}},
      {key_record(true, VK_F1, 0, 0), {key::kF1}},
      {key_record(true, VK_F10, 0, 0), {key::kF10}},
      {key_record(true, VK_F5, 0, LEFT_ALT_PRESSED), {key::kAltF5}},
      {key_record(true, 'W', 0, LEFT_ALT_PRESSED), {key::kAltW}},
      {key_record(true, 'K', 0, LEFT_ALT_PRESSED | SHIFT_PRESSED), {key::kAltK}},
      // AltGr+A types a-ogonek (0xA5 in code page 852, the console's input code page now).
      {key_record(true, 'A', 0xA5, RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {0xA5}},
      {key_record(true, 'C', 3, LEFT_CTRL_PRESSED), {3}},  // Ctrl+C is a key like any other
      {key_record(true, VK_ESCAPE, 27, 0), {key::kEsc}},
      {key_record(true, VK_RETURN, 13, 0), {key::kEnter}},
      {key_record(true, VK_BACK, 8, 0), {key::kBackspace}},
      {key_record(true, VK_TAB, 9, 0), {key::kTab}},
      {key_record(false, 'A', 'a', 0), {}},                 // released
      {key_record(true, VK_SHIFT, 0, SHIFT_PRESSED), {}},   // Shift alone
      {key_record(true, 'X', 'x', 0, 3), {'x', 'x', 'x'}},  // held down: repeated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("vk=" + std::to_string(c.record.Event.KeyEvent.wVirtualKeyCode) +
                 " state=" + std::to_string(c.record.Event.KeyEvent.dwControlKeyState));
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(in, &c.record, 1, &written));
    ASSERT_EQ(written, 1u);
    std::vector<int> got;
    for (int code; (code = terminal->next_key(c.codes.empty() ? 0.05 : 1)) != 0;) {
      got.push_back(code);
      if (got.size() == c.codes.size()) break;
    }
    EXPECT_EQ(got, c.codes);
  }
  EXPECT_EQ(terminal->next_key(0.05), 0);
  CloseHandle(in);
  terminal.reset();
}

}  // namespace
}  // namespace rd::platform
