// The hold on sending articles after an Esc, said in the activity log.
#include "upload/upload_hold.h"

#include "exchange/activity_log.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"

namespace rd {

std::string upload_held_message() {
  return cp852(" wysyłanie towarów wstrzymane (Esc) - wznowi je dowolny klawisz");
}

std::string upload_resumed_message() { return cp852(" wysyłanie towarów wznowione"); }

bool note_upload_hold(Context& ctx) {
  const bool held = ctx.keyboard.lastkey() == platform::key::kEsc;
  if (held != ctx.upload_held) {
    ctx.upload_held = held;
    log_activity(ctx, held ? upload_held_message() : upload_resumed_message());
  }
  return held;
}

}  // namespace rd
