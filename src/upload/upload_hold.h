// The hold on sending articles while Esc is the last key read. An Esc taken by a one-second
// message window (after F8 or F9, say) does not end the program, but it stays the last key read,
// and the article build sends nothing until another key is pressed. The stop is kept; this tells
// the operator about it once when it begins and once when it ends.
//
//   begins   " wysyłanie towarów wstrzymane (Esc) - wznowi je dowolny klawisz"
//   ends     " wysyłanie towarów wznowione"
#pragma once

#include <string>

#include "exchange/activity_log.h"
#include "platform/keyboard.h"

namespace rd {

std::string upload_held_message();
std::string upload_resumed_message();

// Before each article build: notes in `log` a change of the hold since the last build
// (`upload_held`, kept by the caller from build to build and updated here). True while the hold
// is on (the build will send nothing).
bool note_upload_hold(bool& upload_held, const platform::Keyboard& keyboard, ActivityLog& log);

}  // namespace rd
