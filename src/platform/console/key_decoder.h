// Decoding of terminal input bytes into the key codes of the console keyboard
// (platform/keyboard.h).
//
// A pure state machine over bytes: the terminal key source feeds it what it reads and calls
// timeout() when nothing more came within the Esc wait, so that a lone ESC becomes the Esc key.
// Recognised: the xterm and linux console forms of the cursor and page keys, Ins, Del, F1-F10,
// Ctrl+PgUp/PgDn, Alt+F5, ESC + letter as Alt+letter, Backspace (0x7F and 0x08), Tab, Enter
// (CR or LF), and UTF-8 letters turned into CP852 codes. Unknown escape sequences are dropped
// whole; characters without a CP852 form are dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rd::platform {

class KeyDecoder {
 public:
  // Feeds one input byte; appends the keys it completes to `out`.
  void feed(unsigned char byte, std::vector<int>& out);
  // Nothing more arrived in time: a pending ESC becomes Esc; a cut-off sequence is dropped.
  void timeout(std::vector<int>& out);
  // True while bytes are held back waiting for the rest of a sequence.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEsc, kEscEsc, kCsi, kSs3, kLinuxF, kUtf8 };
  void finish_csi(unsigned char final_byte, std::vector<int>& out);
  void emit(int code, std::vector<int>& out);

  State state_ = State::kGround;
  bool alt_ = false;       // the sequence came after an extra ESC (Alt held)
  std::string params_;     // parameter bytes of a CSI sequence
  bool overflow_ = false;  // the parameters ran past any real sequence
  std::string utf8_;       // bytes of a UTF-8 character so far
  int utf8_needed_ = 0;    // continuation bytes still expected
};

// Decodes a whole byte string followed by a timeout (for tests and pasted input).
std::vector<int> decode_keys(std::string_view bytes);

// Alt+letter key code for an ASCII letter (either case); 0 for anything else.
int alt_key_for_letter(char letter);

}  // namespace rd::platform
