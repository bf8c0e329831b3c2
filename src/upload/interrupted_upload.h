// The note "5471UP.JRN" in the working directory that an article list for a register is being
// built and sent. The build enters every line it writes in the sent-articles ledger as sent, one
// article at a time, before the driver sends the list; a stop of the program between the two
// leaves articles that the ledger calls sent and the register never got, and the next builds
// would not send them again. The note is written before the build and removed once the send has
// ended (or there was nothing to send); a note found at start-up makes the next build send that
// register's whole article list again.
//
// File content: the register number (NR_KASY) and CR LF; an empty note names no register.
//
// Invariant: a note naming a register is never overwritten before that register's rows are out
// of the ledger. A note that start-up could not settle (the ledger held by another station, not
// writable) stays and is settled before the next build; until then no list is built.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr const char* kUploadNote = "5471UP.JRN";

// Before the build for register `nr_kasy` (the current register), written and synced. False when
// the note cannot be written (the reason in fs.last_error()): the build must not go on.
bool begin_upload_note(platform::FileSystem& fs, std::string_view nr_kasy);
// The send for the current register has ended (or there is nothing to send). A note that cannot
// be removed is emptied instead; false when neither could be done (the note then makes the next
// build send that register's whole list again).
bool end_upload_note(platform::FileSystem& fs);

// The activity-log line of a register whose list is sent again.
std::string interrupted_upload_message(std::string_view nr_kasy);
// The activity-log line of a note that could not be settled: `file` (the ledger, or the note
// itself when it cannot be read) failed for `why`.
std::string unsettled_upload_message(std::string_view nr_kasy, std::string_view file,
                                     const platform::FileError& why);

// At start-up and before each build: a note left behind drops the register's rows from the
// ledger (the next build sends all its articles again), says so in the activity log `log` and is
// removed. True when no note naming a register is left. False when the rows could not be dropped
// (said in the activity log and the error log; the note stays for the next try).
bool resend_after_interrupted_upload(Context& ctx, ActivityLog& log);

}  // namespace rd
