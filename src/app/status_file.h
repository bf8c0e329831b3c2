// The status file "5471stat.json" in the database root: what someone who keeps the link running
// reads without attaching to its screen (rd5471-dbcheck status). UTF-8 JSON, rewritten whole after
// each register's turn and at each cycle's end (written aside, synced, renamed over), so a reader
// sees the old file or the new one, never half of one:
//   {"program": "rd5471", "version": "1.0.0", "machine": "kasa1", "pid": 4242,
//    "started": "2026-05-15T10:00:00", "last_cycle_end": "2026-05-15T10:20:31" (null before one),
//    "cycle_seconds": 20, "last_cycle_seconds": 11.5, "error_log_bytes": 0,
//    "registers": [{"number": "01", "description": "Stoisko 1",
//        "readout": {"at": "...", "result": "document", "sales": 3, "document": "SD 00000012",
//                    "error": ""},                 (result: document, no_document, held, error)
//        "send": {"at": "...", "result": "sent", "error": ""} (null before one; sent, refused,
//                                                              not_sent)
//        "sales_waiting": 0, "sales_named_today": 0}]}
// Times are local, as the screen shows them. A failure to write it is one activity-log line
// (until a write succeeds again); the link goes on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/link.h"
#include "exchange/sales_readout.h"

namespace rd {

inline constexpr const char* kStatusFile = "5471stat.json";

// Start-up has ended: the start time and process id noted, the file written the first time.
void begin_status(Link& link);

// The readout of the current register and its posting: `document` and `sales` from the run
// (document empty when none was written).
void note_readout(Link& link, const ReadoutOutcome& readout, std::string_view document, int sales);

// The send of the current register's article list: `ran` false when the driver did not run or
// was cut (`answer` says why), otherwise `answer` is its trimmed error text (empty: all taken).
void note_send(Link& link, bool ran, std::string_view answer);

// The end of the current register's turn: the sales that wait and those the error log named
// during the turn (`error_log_before`: its size when the turn began), then the file written.
void end_register_status(Link& link, int64_t error_log_before);

// The start of a cycle: its length is told at its end, and only the registers it serves.
void begin_cycle_status(Link& link);

// The end of a cycle: registers not served in it are dropped, the cycle's end noted, the file
// written.
void end_cycle_status(Link& link);

// The file's text for what `link` holds now (for tests as well).
std::string status_json(Link& link);

// "2026-05-15T10:20:31", the local time of one clock reading.
std::string status_time_text(const platform::Stamp& stamp);

}  // namespace rd
