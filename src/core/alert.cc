// The alert: the lasting message window, a key, the screen put back.
#include "core/alert.h"

#include "core/context.h"
#include "core/message_window.h"

namespace rd {

void show_alert(Context& ctx, std::string_view text) {
  platform::SavedArea saved = ctx.screen.save(15, 30, 20, 72);
  _OKNO_(ctx, text, "");
  ctx.keyboard.wait_key();
  ctx.screen.restore(saved);
  ctx.screen.flush();
}

}  // namespace rd
