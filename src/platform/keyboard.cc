// The type-ahead queue, the last key and key bindings over a key source.
#include "platform/keyboard.h"

namespace rd::platform {

int Keyboard::take(int code) {
  last_key_ = code;
  ran_binding_ = false;
  return code;
}

void Keyboard::run_binding(int code) {
  if (in_binding_) return;
  auto it = bindings_.find(code);
  if (it == bindings_.end()) return;
  // The action's own key reads must not re-enter it.
  in_binding_ = true;
  auto action = it->second;
  action();
  in_binding_ = false;
  last_key_ = code;
  ran_binding_ = true;
}

int Keyboard::inkey(double seconds) {
  if (!queue_.empty()) {
    int code = queue_.front();
    queue_.pop_front();
    return take(code);
  }
  int code = source_.next_key(seconds < 0 ? 0 : seconds);
  return code == 0 ? 0 : take(code);
}

int Keyboard::wait_key() {
  for (;;) {
    int code = inkey(3600);
    if (code != 0) return code;
  }
}

int Keyboard::input_key() {
  const int code = wait_key();
  run_binding(code);
  return code;
}

bool Keyboard::has_key() {
  if (!queue_.empty()) return true;
  int code = source_.next_key(0);
  if (code == 0) return false;
  queue_.push_back(code);
  return true;
}

}  // namespace rd::platform
