// The start-up lock self-test: whether byte-range locks work in the database directory. Working
// beside the wholesale stations is safe only when a lock one station holds is refused to the
// others; a network mount that grants every lock silently would let two writers in at once.
#pragma once

#include <string_view>

#include "core/context.h"
#include "platform/file_system.h"

namespace rd {

enum class LockCheck {
  Sound,        // the second handle was refused the lock the first one held
  NotEnforced,  // both handles were granted the same exclusive lock
  Unchecked,    // the scratch file could not be made or locked at all (reported by later steps)
};

// The scratch file the check locks; made in the working directory and removed afterwards.
inline constexpr const char* kLockCheckFile = "rd5471lk.tmp";

// Opens the scratch file through two handles, takes an exclusive lock through the first and asks
// for the same range through the second without waiting. Removes the scratch file.
LockCheck check_byte_range_locks(platform::FileSystem& fs);

// Runs the check at start-up. When the locks are not enforced, says so in the message window and
// ends the program (ProgramExit with code 1 and the full explanation for the console); the
// polling cycle never starts. Otherwise returns and leaves nothing behind.
void lock_self_test(platform::FileSystem& fs, platform::Screen& screen,
                    platform::Keyboard& keyboard);

}  // namespace rd
