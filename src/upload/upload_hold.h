// The hold on sending articles while Esc is the last key read. An Esc taken by a one-second
// message window (after F8 or F9, say) does not end the program, but it stays the last key read,
// and the article build sends nothing until another key is pressed. The stop is kept; this tells
// the operator about it once when it begins and once when it ends.
//
//   begins   " wysyłanie towarów wstrzymane (Esc) - wznowi je dowolny klawisz"
//   ends     " wysyłanie towarów wznowione"
#pragma once

#include <string>

#include "core/context.h"

namespace rd {

std::string upload_held_message();
std::string upload_resumed_message();

// Before each article build: notes in the activity log a change of the hold since the last
// build (ctx.upload_held). True while the hold is on (the build will send nothing).
bool note_upload_hold(Context& ctx);

}  // namespace rd
