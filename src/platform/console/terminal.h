// The real console on a POSIX terminal: shows the screen (only the cells that changed, CP852 as
// UTF-8, SGR colours) and reads keys (raw mode, decoded by KeyDecoder).
//
// While a Terminal is open the terminal is in raw mode (Ctrl+C sends no signal) on the alternate
// screen. It is put back on every way out: the destructor, exit() (atexit), and the fatal signals
// (a handler restores the terminal, then the signal takes its default course).
//
// When the window changes size (POSIX: SIGWINCH; Windows: the console's buffer-size event), the
// console says that it is too small while it is below 80 x 25 and draws the whole screen again
// once it is large enough (window_size.h).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/screen.h"
#include "platform/console/window_size.h"
#include "platform/keyboard.h"

namespace rd::platform {

class Terminal : public ScreenBackend, public KeySource {
 public:
  // Takes over the terminal on standard input and output. Returns null with a message for the
  // user in `error` when these are not a terminal or the terminal is smaller than 80 x 25.
  static std::unique_ptr<Terminal> open(std::string* error);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void show(const Screen& screen) override;
  int next_key(double seconds) override;
  // Puts the terminal back as it was (also done by the destructor; harmless twice).
  void restore();

 private:
  Terminal() = default;
  void write_all(const std::string& bytes);
  // Acts on a change of the window's size, when one has come since the last look.
  void check_size();
  void redraw_all();                       // forgets what is shown and draws the whole screen
  bool read_into_decoder(int timeout_ms);  // false: nothing came (or input closed)

  std::array<Cell, kRows * kCols> shown_;  // what the terminal shows now
  bool shown_valid_ = false;
  int cursor_shape_ = -1;  // -1 unknown, 0 normal, 1 insert
  int cursor_visible_ = -1;
  KeyDecoder decoder_;
  std::vector<int> keys_;  // decoded keys not yet taken
  size_t next_ = 0;
  bool input_closed_ = false;
  bool open_ = false;
  WindowSize window_;
  // The screen last shown, brought up to date at key waits. REQUIRES: it outlives the waits.
  const Screen* screen_ = nullptr;
};

// The message shown when the terminal is too small (empty when it is large enough).
std::string terminal_size_message(int rows, int cols);

}  // namespace rd::platform
