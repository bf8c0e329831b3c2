// The hold on sending articles after an Esc, said in the activity log.
#include "upload/upload_hold.h"

#include "platform/cp852.h"

namespace rd {

std::string upload_held_message() {
  return cp852(" wysyłanie towarów wstrzymane (Esc) - wznowi je dowolny klawisz");
}

std::string upload_resumed_message() { return cp852(" wysyłanie towarów wznowione"); }

bool note_upload_hold(bool& upload_held, const platform::Keyboard& keyboard, ActivityLog& log) {
  const bool held = keyboard.lastkey() == platform::key::kEsc;
  if (held != upload_held) {
    upload_held = held;
    log.add(held ? upload_held_message() : upload_resumed_message());
  }
  return held;
}

}  // namespace rd
