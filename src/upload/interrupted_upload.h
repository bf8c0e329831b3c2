// The note "5471UP.JRN" in the working directory that an article list for a register is being
// built and sent. The build enters every line it writes in the sent-articles ledger as sent, one
// article at a time, before the driver sends the list; a stop of the program between the two
// leaves articles that the ledger calls sent and the register never got, and the next builds
// would not send them again. The note is written before the build and removed once the send has
// ended (or there was nothing to send); a note found at start-up makes the next build send that
// register's whole article list again.
//
// File content: the register number (NR_KASY) and CR LF.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr const char* kUploadNote = "5471UP.JRN";

// Before the build for register `nr_kasy` (the current register).
void begin_upload_note(platform::FileSystem& fs, std::string_view nr_kasy);
// The send for the current register has ended (or there is nothing to send).
void end_upload_note(platform::FileSystem& fs);

// The activity-log line of a register whose list is sent again.
std::string interrupted_upload_message(std::string_view nr_kasy);

// At start-up: a note left by a stop drops the register's rows from the ledger (the next build
// sends all its articles again), says so in the activity log `log` and is removed.
void resend_after_interrupted_upload(Context& ctx, ActivityLog& log);

}  // namespace rd
