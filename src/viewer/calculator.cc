// The calculator's loop, its operand entry, the operations and the tape.
#include "viewer/calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/context.h"
#include "platform/arithmetic.h"
#include "platform/text.h"
#include "viewer/text_viewer.h"

namespace rd {

namespace {

namespace key = platform::key;
using platform::parse_colour;

constexpr int kTapeRow = 22, kEntryRow = 23, kBandRow = 24;
constexpr std::string_view kTitle = "+ - * /  KALKULATOR";
// The band reaches one column past the operand on each side: at column 1 its left edge is 0, at
// column 60 its right edge is 79.
constexpr int kMinColumn = 1, kMaxColumn = 60;

using platform::trim;

// Text wider than `width` comes back uncut, so `append` and `_TRANS` check the length themselves.
std::string right(std::string_view s, size_t width = kKalkWidth) {
  if (s.size() >= width) return std::string(s);
  return std::string(width - s.size(), ' ') + std::string(s);
}

// The asterisks of an overflowed result read as 0, which is why `operation` looks for '*' before
// it takes a zero as nothing typed.
double value_of(std::string_view operand) { return std::atof(trim(operand).c_str()); }

bool is_operator(int k) { return k == '+' || k == '-' || k == '*' || k == '/'; }

// Counted from the right "1234567" gives "1 234 567"; counted from the left, as for a fraction, it
// gives "123 456 7".
std::string group(std::string_view digits, bool from_left) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (from_left ? i % 3 == 0 : (n - i) % 3 == 0)) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return out;
}

// Adds up like a paper tape: `run` passes digits to `append` and operators to `operation`, which
// prints on row 22 after `move_up` has pushed older rows higher. Operations chain from left to
// right without precedence, so 2 + 3 * 4 = gives 20.
class Calculator {
 public:
  Calculator(platform::Screen& screen, platform::Keyboard& keyboard, CalculatorState& state)
      : s_(screen), keyboard_(keyboard), state_(state) {}
  bool run();

 private:
  void clear(double value = 0, int decimals = 0);  // _ZER_AB
  void operation(int k);                           // _DAJ_WYNIK
  void append(std::string& operand, int k);        // _DOKLEJ
  double compute() const;                          // _WYNIK
  void make_room(int n);                           // PUSTE
  void say(std::string_view text);                 // _SAY_XY on the tape row
  void move_up();
  void show(const std::string& operand);
  void draw_band();
  void move(int delta);

  platform::Screen& s_;
  platform::Keyboard& keyboard_;
  CalculatorState& state_;
  // The whole screen as it was before opening; `clear` and `move` wipe the calculator by restoring
  // it, so `run` must save it before either is called.
  platform::SavedArea screen_;
  // Operands are kept as ungrouped text; the blanks between groups are added only for display.
  std::string A, B;
  // The operand being typed, 'A' or 'B'; the first accepted operator switches it to 'B', and only
  // `clear` switches it back.
  char OBRABIANE = 'A';
  // The operation waiting for B; a blank means "=" has just given a result, and `append` then
  // ignores digits until an operator comes.
  char DZIALANIE = '+';
  bool minus_ = false;  // "-" typed while the first operand is 0
  // The topmost row the tape takes up; it falls from 22 towards 0 as the tape grows.
  int GORA = kTapeRow;
};

// This also paints over the tape row, so `clear` has to blank row 22 again afterwards.
void Calculator::draw_band() {
  const int lx = state_.LX_KALK;
  const platform::Attr band = parse_colour(s_.colour_console ? "B/B" : "G/G");
  s_.clear(kTapeRow, lx - 1, kBandRow, lx + kKalkWidth, band);
  s_.put(kBandRow, lx, kTitle, parse_colour(s_.colour_console ? "N/B" : "N/G"));
}

void Calculator::clear(double value, int decimals) {
  s_.restore(screen_);
  OBRABIANE = 'A';
  DZIALANIE = '+';
  minus_ = false;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  A = right(buf);
  B = right("0");
  draw_band();
  s_.clear(kTapeRow, state_.LX_KALK, kTapeRow, state_.LX_KALK + kKalkWidth - 1,
           parse_colour("N/W"));
  GORA = kTapeRow;
  show(A);
}

void Calculator::show(const std::string& operand) {
  s_.put(kEntryRow, state_.LX_KALK, _TRANS(operand), parse_colour("W+/RB"));
}

void Calculator::say(std::string_view text) {
  const platform::Attr attr = parse_colour("N/W");
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ')
      s_.put(kTapeRow, state_.LX_KALK + static_cast<int>(i), std::string_view(&text[i], 1), attr);
}

// Blanks `n` rows above the tape and lowers GORA, which stops at 0; rows above the screen are
// skipped.
void Calculator::make_room(int n) {
  const int lx = state_.LX_KALK;
  for (int r = GORA - n; r < GORA; ++r)
    if (r >= 0) s_.clear(r, lx, r, lx + kKalkWidth - 1, parse_colour("N/W"));
  GORA = GORA - n < 0 ? 0 : GORA - n;
}

void Calculator::move_up() {
  const int lx = state_.LX_KALK;
  const int old_top = GORA;
  // The loop below runs from the top down, so each row is copied before the one beneath overwrites
  // it.
  make_room(1);
  // Each tape row moves up by one (the top row leaves the screen when the tape is full).
  for (int r = old_top > 0 ? old_top - 1 : 0; r < kTapeRow; ++r) {
    for (int c = lx; c < lx + kKalkWidth; ++c) {
      const platform::Cell cell = s_.at(r + 1, c);
      s_.put(r, c, std::string(1, static_cast<char>(cell.ch)), cell.attr);
    }
  }
  s_.clear(kTapeRow, lx, kTapeRow, lx + kKalkWidth - 1, parse_colour("N/W"));
}

double Calculator::compute() const {
  const double a = value_of(A), b = value_of(B);
  switch (DZIALANIE) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      return platform::divide(a, b);
    default:
      return a;
  }
}

void Calculator::append(std::string& operand, int k) {
  if (DZIALANIE == ' ') return;
  const std::string before = operand;
  std::string t = trim(operand);
  const bool zero = t == "0";
  if (k == key::kBackspace) {
    if (t.size() <= 1)
      t = "0";
    else
      t.pop_back();
    // Deleting the last digit of "-5" would leave a bare sign, so the operand goes back to "0".
    if (t.empty() || t == "-") t = "0";
  } else {
    if (t.size() + 1 > kKalkWidth) return;
    if (k == '0') {
      if (!zero) t.push_back('0');
    } else if (k >= '1' && k <= '9') {
      if (zero)
        t = std::string(1, static_cast<char>(k));
      else
        t.push_back(static_cast<char>(k));
    } else if (k == '.') {
      if (t.find('.') == std::string::npos) t.push_back('.');
    }
  }
  operand = right(t);
  // The grouped form must fit too: 15 digits with 4 blanks take exactly 19, while a 16th digit
  // would make 21 and is refused.
  if (_TR(operand).size() > kKalkWidth) {
    operand = before;
    return;
  }
  show(operand);
}

void Calculator::operation(int k) {
  const std::string rule(kKalkWidth, '-');
  const std::string op_text = right(std::string(1, static_cast<char>(k)));
  if (OBRABIANE == 'A') {
    // With A still zero, "-" and "+" choose its sign instead of starting an operation, and other
    // operators are ignored.
    if (value_of(A) == 0 && trim(A).find('*') == std::string::npos) {
      if (k == '-' || k == '+') {
        minus_ = k == '-';
        s_.put(kTapeRow, state_.LX_KALK + kKalkWidth - 1, minus_ ? "-" : " ", parse_colour("N/W"));
      }
      return;
    }
    if (!is_operator(k)) return;
    std::string t = trim(A);
    if (minus_) t = "-" + t, minus_ = false;
    // Typed operands stay shorter than this, but a value taken from the entry field can be longer.
    if (t.size() > kKalkWidth)
      t = t.find('.') != std::string::npos ? t.substr(0, kKalkWidth) : std::string(kKalkWidth, '*');
    A = right(t);
    say(_TRANS(A));
    move_up();
    say(op_text);
    B = right("0");
    show(B);
    OBRABIANE = 'B';
    DZIALANIE = static_cast<char>(k);
    return;
  }
  if (is_operator(k)) {
    // After "=" the result stands only on the entry row, so it is put on the tape before the new
    // operator.
    if (DZIALANIE == ' ') {
      move_up();
      say(_TRANS(A));
      move_up();
      say(op_text);
      show(B);
    }
    // A zero B counts as not typed: nothing is computed and the new operator simply replaces the
    // one on the tape.
    if (value_of(B) != 0) {
      move_up();
      say(_TRANS(B));
      move_up();
      say(rule);
      // The next step starts from this rounded text, so 1 / 3 * 3 = gives 0.999999.
      A = _STRYJ(compute());
      move_up();
      say(_TRANS(A));
      move_up();
    }
    say(op_text);
    B = right("0");
    show(B);
    DZIALANIE = static_cast<char>(k);
    return;
  }
  // "=" or Enter: the result becomes the first operand; digits then wait for an operator.
  if (value_of(B) == 0 || DZIALANIE == ' ') return;
  move_up();
  say(_TRANS(B));
  move_up();
  say(rule);
  A = _STRYJ(compute());
  show(A);
  B = right("0");
  DZIALANIE = ' ';
}

void Calculator::move(int delta) {
  const int lx = state_.LX_KALK;
  const int nx = lx + delta;
  if (nx < kMinColumn || nx > kMaxColumn) return;
  // Tape and band are saved separately because the band is two columns wider; both must be taken
  // before the old screen is restored over them.
  platform::SavedArea tape = s_.save(GORA, lx, kTapeRow - 1, lx + kKalkWidth - 1);
  platform::SavedArea band = s_.save(kTapeRow, lx - 1, kBandRow, lx + kKalkWidth);
  s_.restore(screen_);
  state_.LX_KALK = nx;
  tape.left += delta, tape.right += delta;
  band.left += delta, band.right += delta;
  if (GORA < kTapeRow) s_.restore(tape);
  s_.restore(band);
}

bool Calculator::run() {
  keyboard_.clear();
  const int row = s_.cursor_row(), col = s_.cursor_col();
  const bool insert = s_.insert_cursor();
  const platform::ColourSet colours = s_.colours;
  if (state_.LX_KALK < kMinColumn || state_.LX_KALK > kMaxColumn) state_.LX_KALK = kMaxColumn;
  screen_ = s_.save(0, 0, platform::kRows - 1, platform::kCols - 1);
  const platform::NumericField* field = keyboard_.numeric_field();
  if (field) {
    const double v = field->get();
    // A value with a fraction enters with two decimals, 12.5 as "12.50", and a whole one with
    // none.
    clear(v, v != std::floor(v) ? 2 : 0);
  } else {
    clear();
  }
  s_.show_cursor(false);
  for (;;) {
    s_.flush();
    int k = keyboard_.wait_key();
    if (k == key::kEsc) break;
    if (k == ',') k = '.';
    if (is_operator(k) || k == '=' || k == key::kEnter) {
      operation(k);
    } else if ((k >= '0' && k <= '9') || k == '.' || k == key::kBackspace) {
      append(OBRABIANE == 'A' ? A : B, k);
    } else if (k == 'C' || k == 'c') {
      clear();
    } else if (k == 'M' || k == 'm') {
      state_.M_KALK = value_of(B) != 0 ? B : A;
    } else if (k == 'N' || k == 'n') {
      // The memory is emptied once typed, so a second N does nothing until M keeps a number again.
      if (!state_.M_KALK.empty()) {
        keyboard_.put(key::kEnter);
        for (char c : trim(state_.M_KALK)) keyboard_.put(static_cast<unsigned char>(c));
        state_.M_KALK.clear();
      }
    } else if (k == key::kLeft) {
      move(-1);
    } else if (k == key::kRight) {
      move(1);
    }
  }
  s_.restore(screen_);
  s_.colours = colours;
  s_.set_cursor(row, col);
  s_.set_insert_cursor(insert);
  s_.show_cursor(true);
  // An operation not closed with "=" is not carried out here: a nonzero B goes to the field as it
  // stands, otherwise A.
  if (field) field->set(value_of(B) != 0 ? value_of(B) : value_of(A));
  keyboard_.clear();
  s_.flush();
  return true;
}

}  // namespace

std::string _STRYJ(double number) {
  // The limits differ because the sign takes a place: 15 digits group into 19 characters, but
  // after a minus only 14 fit.
  if (number > 999999999999999.0 || number < -99999999999999.0) return std::string(kKalkWidth, '*');
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", std::round(number * 1e6) / 1e6);
  std::string t = buf;
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  // A tiny negative such as -0.0000001 rounds to "-0".
  if (t == "-0") t = "0";
  return right(t);
}

std::string _TR(std::string_view operand) {
  std::string t = trim(operand);
  if (t.find('*') != std::string::npos) return "*** *** *** *** ***";
  std::string sign;
  // The sign comes off before grouping, or "-123456" would become "- 123 456".
  if (!t.empty() && t.front() == '-') sign = "-", t.erase(0, 1);
  size_t point = t.find('.');
  std::string out = sign + group(t.substr(0, point), false);
  if (point != std::string::npos) out += "." + group(t.substr(point + 1), true);
  return right(out);
}

std::string _TRANS(std::string_view operand) {
  std::string t = _TR(operand);
  // Only the display loses digits: "123456789012.123456" shows as "123 456 789 012.123" while the
  // operand keeps all six decimals.
  return t.size() > kKalkWidth ? t.substr(0, kKalkWidth) : t;
}

// KALK, "calc": the calculator under Alt+K.
void KALK(Context& ctx, CalculatorState& calculator) {
  // Unbound while the calculator runs, so Alt+K cannot open a second one on top of it.
  ctx.keyboard.unbind(key::kAltK);
  KALKULATOR(ctx, calculator);
  bind_calculator_key(ctx, calculator);
}

// KALKULATOR, "calculator": the pop-up calculator itself.
bool KALKULATOR(Context& ctx, CalculatorState& calculator) {
  Routine routine(ctx, "KALKULATOR");
  // Each opening builds a new Calculator, so operands and tape start afresh; only the column and
  // the memory last, in `calculator`.
  return Calculator(ctx.screen, ctx.keyboard, calculator).run();
}

}  // namespace rd
