// The type-ahead queue, the last key and key bindings over a key source.
#include "platform/keyboard.h"

namespace rd::platform {

int Keyboard::take(int code) {
  last_key_ = code;
  if (!in_binding_ && bindings_on_) {
    auto it = bindings_.find(code);
    if (it != bindings_.end()) {
      // A bound key runs its action; the action's own key reads must not re-enter it.
      in_binding_ = true;
      auto action = it->second;
      action();
      in_binding_ = false;
      last_key_ = code;
    }
  }
  return code;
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

bool Keyboard::has_key() {
  if (!queue_.empty()) return true;
  int code = source_.next_key(0);
  if (code == 0) return false;
  queue_.push_back(code);
  return true;
}

}  // namespace rd::platform
