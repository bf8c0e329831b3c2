// The keyboard: a type-ahead queue the program can also fill, the key codes of the console, the
// last key read, and key bindings (a bound key runs its action when an input routine reads it).
//
// Only the input routines of the screens (entry fields, the viewer) read keys with input_key(),
// which runs a bound key's action. Every other read (the main loop's wait between cycles, pauses,
// menus, lists, alerts) takes the key as it is: a pop-up never holds up the polling cycle.
//
// Every pause of the program (lock and open retries, message windows) is a keyboard wait: a key
// pressed ends it and is consumed. In tests the key source is scripted and waits advance a fake
// clock, so a 30-second wait runs without sleeping.
//
// Nothing left open holds up the link: a wait without end (every window's) gives up after the
// idle limit and reads as Esc, and a stop request (stop_request.h) makes every wait but pause()
// and wait_answer() read Esc at once, so each window closes as Esc would close it.
#pragma once

#include <deque>
#include <functional>
#include <map>

#include "platform/clock.h"

namespace rd::platform {

namespace key {
inline constexpr int kUp = 5, kDown = 24, kLeft = 19, kRight = 4, kHome = 1, kEnd = 6;
inline constexpr int kPgUp = 18, kPgDn = 3, kCtrlPgUp = 31, kCtrlPgDn = 30;
inline constexpr int kIns = 22, kDel = 7, kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
inline constexpr int kF1 = 28, kF2 = -1, kF3 = -2, kF4 = -3, kF5 = -4, kF6 = -5, kF7 = -6;
inline constexpr int kF8 = -7, kF9 = -8, kF10 = -9, kAltF5 = -34;
inline constexpr int kAltQ = 272, kAltW = 273, kAltE = 274, kAltR = 275, kAltT = 276;
inline constexpr int kAltY = 277, kAltU = 278, kAltI = 279, kAltO = 280, kAltP = 281;
inline constexpr int kAltA = 286, kAltS = 287, kAltD = 288, kAltF = 289, kAltG = 290;
inline constexpr int kAltH = 291, kAltJ = 292, kAltK = 293, kAltL = 294;
inline constexpr int kAltZ = 300, kAltX = 301, kAltC = 302, kAltV = 303, kAltB = 304;
inline constexpr int kAltN = 305, kAltM = 306;
}  // namespace key

// Where keys come from: the terminal decoder, or a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits at most `seconds` (>= 0) for the next key; 0 when none came.
  virtual int next_key(double seconds) = 0;
};

// The numeric entry field being edited, published by the entry form while it waits for a key,
// so that a bound action (the calculator) can start from its value and hand a result back.
struct NumericField {
  std::function<double()> get;
  std::function<void(double)> set;
};

class Keyboard {
 public:
  Keyboard(KeySource& source, Clock& clock) : source_(source), clock_(clock) {}

  // Waits up to `seconds` for a key (0 = just look); returns the key code or 0. The key is taken
  // out of the queue and becomes lastkey(). A bound key is returned like any other (no action).
  int inkey(double seconds);
  // Waits for a key (no action for a bound key): without end, or up to the idle limit, after which
  // the idle action runs and Esc is returned.
  int wait_key();
  // The key read of an input routine: waits without end; a bound key runs its action, then the
  // key is returned. ran_binding() tells whether it did.
  int input_key();
  bool ran_binding() const { return ran_binding_; }
  // The pause of every retry: waits up to `seconds`, ends early at a key, which is consumed.
  // Returns the key (0 = the full pause ran). A stop request does not end it: it runs inside
  // table operations, which the stop never cuts.
  int pause(double seconds);
  // The wait of an answer that a table operation needs (the error alert): up to `seconds` for a
  // key, 0 when none came; the idle limit and a stop request do not end it.
  int wait_answer(double seconds);
  // From now on a wait without end gives up after `seconds` without a key (0: never), and
  // `on_idle` runs then.
  void set_idle_limit(double seconds, std::function<void()> on_idle) {
    idle_limit_ = seconds;
    on_idle_ = std::move(on_idle);
  }
  // While a wait without end runs under an idle limit, `keep_alive` runs at least every
  // kKeepAliveSlice seconds (the service manager's sign of life); a wait without a limit, which
  // may last for ever, runs none.
  void set_keep_alive(std::function<void()> keep_alive) { keep_alive_ = std::move(keep_alive); }
  static constexpr double kKeepAliveSlice = 5.0;
  int lastkey() const { return last_key_; }
  void set_lastkey(int code) { last_key_ = code; }
  void clear() { queue_.clear(); }
  void put(int code) { queue_.push_back(code); }
  bool has_key();  // a key is waiting (does not take it)

  void bind(int code, std::function<void()> action) { bindings_[code] = std::move(action); }
  void unbind(int code) { bindings_.erase(code); }
  bool is_bound(int code) const { return bindings_.count(code) != 0; }

  // The numeric field an input routine is editing now; null when none. REQUIRES: the field
  // outlives its publication (the form takes it back before it returns).
  void set_numeric_field(const NumericField* field) { numeric_field_ = field; }
  const NumericField* numeric_field() const { return numeric_field_; }

  Clock& clock() { return clock_; }

 private:
  int take(int code);
  void run_binding(int code);
  // A key from the queue or the source within `seconds`, whatever the stop request says.
  int next(double seconds);
  KeySource& source_;
  Clock& clock_;
  std::deque<int> queue_;
  int last_key_ = 0;
  std::map<int, std::function<void()>> bindings_;
  bool in_binding_ = false;
  double idle_limit_ = 0;
  std::function<void()> on_idle_;
  std::function<void()> keep_alive_;
  bool ran_binding_ = false;
  const NumericField* numeric_field_ = nullptr;
};

}  // namespace rd::platform
