// Opening a table, locking a record and appending a record, each retried while another station
// holds what is asked for. They act on the current work area and never decide what to do when
// they give up: they return false and the caller reports the problem in its own words.
//
// Retry schedule (every pause is a keyboard wait: a key ends it early and is consumed):
//   NET_USE   no attempt before the loop; while wait = 0 (for ever) or the remaining wait > 0:
//             attempt, pause 1 s, remaining - 1. NET_USE(.., 1) = one attempt; (.., 20) = 20.
//   REC_LOCK  one attempt at once; then while n = 0 or the remaining n > 0: attempt,
//   ADD_REC   pause 0.5 s, remaining - 0.5. REC_LOCK(15) = 31 attempts, gives up at 15 s.
// A negative wait gives no retry: NET_USE makes no attempt at all, REC_LOCK and ADD_REC only the
// one at once.
#pragma once

#include <string_view>

#include "core/context.h"

namespace rd {

// Opens table `file` (".dbf" implied, path allowed) in the current work area under `alias`,
// exclusive when `ex`, closing what the area held. Only a sharing refusal is retried; any other
// failure went through the general error handler and gives false at once. While it works an
// exclusive open shows "Otwieram plik <file>.dbf" in the lasting message window (not for names
// beginning "ROB\" or "STRUKT", any case); the screen area rows 15-20, columns 30-72 is put back.
bool NET_USE(Context& ctx, std::string_view file, std::string_view alias, bool ex, double wait);

// Locks the current record of the current table. REQUIRES: a table in the current work area
// (false otherwise).
bool REC_LOCK(Context& ctx, double wait);

// Appends a blank record to the current table; on success it is current and (shared) locked.
// REQUIRES: a table in the current work area (false otherwise).
bool ADD_REC(Context& ctx, double wait);
// The same, appending a record that holds `values`, written whole in one write
// (Table::append_record).
bool ADD_REC(Context& ctx, double wait, const tables::Table::FieldValues& values);

}  // namespace rd
