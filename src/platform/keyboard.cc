// The type-ahead queue, the last key and key bindings over a key source.
#include "platform/keyboard.h"

#include <algorithm>

#include "platform/stop_request.h"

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

int Keyboard::next(double seconds) {
  if (!queue_.empty()) {
    int code = queue_.front();
    queue_.pop_front();
    return take(code);
  }
  int code = source_.next_key(seconds < 0 ? 0 : seconds);
  return code == 0 ? 0 : take(code);
}

int Keyboard::inkey(double seconds) {
  if (stop_requested()) return take(key::kEsc);
  return next(seconds);
}

int Keyboard::wait_key() {
  const double start = clock_.monotonic();
  for (;;) {
    double wait = 3600;
    if (idle_limit_ > 0) {
      const double left = start + idle_limit_ - clock_.monotonic();
      if (left <= 0) {
        if (on_idle_) on_idle_();
        return take(key::kEsc);
      }
      wait = std::min(wait, left);
      if (keep_alive_) {
        keep_alive_();
        wait = std::min(wait, kKeepAliveSlice);
      }
    }
    int code = inkey(wait);
    if (code != 0) return code;
  }
}

int Keyboard::pause(double seconds) {
  if (!stop_requested()) return next(seconds);
  // The source gives up at once while a stop is requested: the pause keeps its length.
  const double end = clock_.monotonic() + seconds;
  for (double left = seconds; left > 0; left = end - clock_.monotonic()) {
    if (const int code = next(0)) return code;
    clock_.sleep(std::min(left, 0.1));
  }
  return 0;
}

int Keyboard::wait_answer(double seconds) { return pause(seconds); }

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
