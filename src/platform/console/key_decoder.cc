// The terminal input decoder: escape sequences, Alt+letter, a lone Esc, UTF-8 into CP852.
#include "platform/console/key_decoder.h"

#include <cctype>
#include <cstdlib>

#include "platform/cp852.h"
#include "platform/keyboard.h"

namespace rd::platform {

namespace {

constexpr unsigned char kEscByte = 0x1B;
// Parameter bytes past this count are not stored; they set overflow_, so the sequence is still
// read to its final byte but yields no key.
constexpr size_t kMaxParams = 16;

// The numbers of a CSI parameter string such as "5;5" (missing numbers are 0).
std::vector<int> numbers(const std::string& params) {
  // Starting with one zero means the result is never empty, so finish_csi() can read n[0]
  // unchecked. "5;5" gives {5, 5} and an empty string gives {0}.
  std::vector<int> out{0};
  for (char c : params) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back() = out.back() * 10 + (c - '0');
      // Clamping after each digit keeps a long run of digits from overflowing the int: 999
      // followed by 9 becomes 9999 and falls back to 999.
      if (out.back() > 999) out.back() = 999;
    }
  }
  return out;
}

int function_key(int n) {  // F1..F10 -> codes
  static constexpr int kCodes[] = {key::kF1, key::kF2, key::kF3, key::kF4, key::kF5,
                                   key::kF6, key::kF7, key::kF8, key::kF9, key::kF10};
  // A number outside 1..10 gives 0, which emit() drops.
  return n >= 1 && n <= 10 ? kCodes[n - 1] : 0;
}

// Final letters shared by the CSI and SS3 forms: arrows, Home, End, F1-F4.
int letter_key(unsigned char final_byte) {
  switch (final_byte) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    case 'P':
      return key::kF1;
    case 'Q':
      return key::kF2;
    case 'R':
      return key::kF3;
    case 'S':
      return key::kF4;
    default:
      return 0;
  }
}

}  // namespace

int alt_key_for_letter(char letter) {
  // Scan codes of the letter keys, row by row of the keyboard, as the console reports Alt+letter.
  static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kFirst[] = {272, 286, 300};
  char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kRows[r][i] != '\0'; ++i) {
      // Codes run on from the first key of the row: 's' becomes 'S', second in the middle row, so
      // 286 + 1 = 287.
      if (kRows[r][i] == upper) return kFirst[r] + i;
    }
  }
  return 0;
}

void KeyDecoder::emit(int code, std::vector<int>& out) {
  // The lookup functions return 0 for "no such key", so callers pass their results on without a
  // check of their own. A NUL input byte disappears here as well.
  if (code != 0) out.push_back(code);
}

void KeyDecoder::finish_csi(unsigned char final_byte, std::vector<int>& out) {
  std::vector<int> n = numbers(params_);
  // The second parameter is one more than a bit mask in which 2 is Alt and 4 is Ctrl. For "6;5~"
  // it is 5, the mask is 4, and the result is Ctrl+PgDn. A missing or zero parameter means no
  // modifier.
  int modifier = n.size() > 1 ? n[1] : 0;
  bool ctrl = modifier > 1 && ((modifier - 1) & 4) != 0;
  bool alt = alt_ || (modifier > 1 && ((modifier - 1) & 2) != 0);
  int code = 0;
  if (final_byte == '~') {
    switch (n[0]) {
      case 1:
      case 7:
        code = key::kHome;
        break;
      case 4:
      case 8:
        code = key::kEnd;
        break;
      case 2:
        code = key::kIns;
        break;
      case 3:
        code = key::kDel;
        break;
      case 5:
        code = ctrl ? key::kCtrlPgUp : key::kPgUp;
        break;
      case 6:
        code = ctrl ? key::kCtrlPgDn : key::kPgDn;
        break;
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
        // The numbering skips 16, hence two offsets: 15 - 10 = 5 gives F5 here, while 17 - 11 = 6
        // gives F6 below.
        code = function_key(n[0] - 10);
        break;
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
        code = function_key(n[0] - 11);
        break;
      default:
        break;
    }
  } else {
    code = letter_key(final_byte);
  }
  // Alt may come from an extra ESC or from the modifier parameter. It changes F5 alone; other keys
  // keep the code chosen above.
  if (code == key::kF5 && alt) code = key::kAltF5;
  emit(code, out);
}

// Each byte is handled by the current state. When a byte cannot continue a sequence, state_ is
// changed first and the byte is then fed again, so the nested call sees the new state and cannot
// loop. Bytes of an unfinished sequence add nothing to out until it completes, breaks or times
// out.
void KeyDecoder::feed(unsigned char byte, std::vector<int>& out) {
  switch (state_) {
    case State::kGround:
      if (byte == kEscByte) {
        state_ = State::kEsc;
        // A new sequence must not inherit Alt from the one before; kEscEsc sets the flag again
        // when a second ESC precedes '[' or 'O'.
        alt_ = false;
      } else if (byte == 0x7F || byte == 0x08) {
        emit(key::kBackspace, out);
      } else if (byte == '\r' || byte == '\n') {
        emit(key::kEnter, out);
      } else if (byte < 0x80) {
        // Other ASCII bytes, Tab included, are their own key codes.
        emit(byte, out);
      } else if (byte >= 0xC2 && byte <= 0xF4) {
        // Only bytes that can lead a UTF-8 character are taken. Stray continuation bytes and the
        // leads 0xC0 and 0xC1 match no branch and are dropped.
        utf8_.assign(1, static_cast<char>(byte));
        // The lead byte tells how many bytes follow: 0xC3 needs one, 0xE2 two, 0xF0 three.
        utf8_needed_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        state_ = State::kUtf8;
      }
      return;

    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {  // broken character: drop it, read the byte afresh
        state_ = State::kGround;
        feed(byte, out);
        return;
      }
      utf8_.push_back(static_cast<char>(byte));
      if (--utf8_needed_ == 0) {
        state_ = State::kGround;
        std::string one = cp852(utf8_);
        // A "?" result counts as having no CP852 form. A question mark the user typed is ASCII and
        // is emitted from kGround, so it is not lost here.
        if (one.size() == 1 && one != "?") emit(static_cast<unsigned char>(one[0]), out);
      }
      return;

    case State::kEsc:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
        overflow_ = false;
      } else if (byte == 'O') {
        // 'O' must be tested before the letters, because ESC O may begin a function key. Alt+O is
        // therefore reported only once the next byte or a timeout settles it.
        state_ = State::kSs3;
      } else if (byte == kEscByte) {
        state_ = State::kEscEsc;
      } else if (std::isalpha(byte)) {
        state_ = State::kGround;
        emit(alt_key_for_letter(static_cast<char>(byte)), out);
      } else {
        state_ = State::kGround;
        // ESC before any other byte was the Esc key: ESC 5 yields Esc and then '5'.
        emit(key::kEsc, out);
        feed(byte, out);
      }
      return;

    case State::kEscEsc:  // ESC ESC: Alt with a sequence, or Esc pressed twice
      if (byte == '[' || byte == 'O') {
        alt_ = true;
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        params_.clear();
        overflow_ = false;
      } else {
        // Only the first ESC is settled as a key; the second stays pending and may still combine
        // with this byte. ESC ESC x yields Esc and then Alt+X.
        emit(key::kEsc, out);
        state_ = State::kEsc;
        feed(byte, out);
      }
      return;

    case State::kSs3:
      state_ = State::kGround;
      // Any byte in this range ends the sequence, and one that letter_key() does not know is
      // swallowed with it.
      if (byte >= 0x40 && byte <= 0x7E) {
        int code = letter_key(byte);
        if (alt_ && code == key::kF5) code = key::kAltF5;
        emit(code, out);
      } else {
        // Not a sequence after all: ESC O was Alt+O, and the byte stands on its own.
        if (alt_) emit(key::kEsc, out);
        emit(key::kAltO, out);
        feed(byte, out);
      }
      return;

    case State::kCsi:
      // Only a '[' directly after ESC [ selects the Linux form; after parameters it would count as
      // a final byte.
      if (params_.empty() && byte == '[') {
        state_ = State::kLinuxF;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        // A runaway sequence is read to its end and then dropped.
        if (params_.size() < kMaxParams)
          params_.push_back(static_cast<char>(byte));
        else
          overflow_ = true;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        if (!overflow_) finish_csi(byte, out);
        overflow_ = false;
      } else {
        state_ = State::kGround;  // broken sequence: dropped, the byte read afresh
        feed(byte, out);
      }
      return;

    case State::kLinuxF:  // the linux console's ESC [ [ A .. E for F1 .. F5
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        // 'A' gives 1 for F1 and 'E' gives 5 for F5.
        int code = function_key(byte - 'A' + 1);
        if (alt_ && code == key::kF5) code = key::kAltF5;
        emit(code, out);
      }
      return;
  }
}

void KeyDecoder::timeout(std::vector<int>& out) {
  switch (state_) {
    case State::kEsc:
      emit(key::kEsc, out);
      break;
    case State::kEscEsc:
      emit(key::kEsc, out);
      // Both held ESC bytes were separate presses, so two keys come out.
      emit(key::kEsc, out);
      break;
    case State::kSs3:
      if (alt_) {
        emit(key::kEsc, out);
      }
      // With nothing after it, ESC O was Alt+O; the extra ESC, if there was one, has been reported
      // just before.
      emit(key::kAltO, out);
      break;
    default:
      break;
  }
  // Unfinished CSI, Linux and UTF-8 input is discarded by this reset alone. Their buffers need no
  // clearing, since each is reset when its next sequence starts.
  state_ = State::kGround;
}

std::vector<int> decode_keys(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<int> out;
  for (unsigned char b : bytes) decoder.feed(b, out);
  // Without this a trailing ESC would stay pending and be lost with the local decoder.
  decoder.timeout(out);
  return out;
}

}  // namespace rd::platform
