// The polling loop: a cycle over every described register when more than 20 seconds have passed
// since the end of the last cycle (or of Alt+P, Alt+E, Alt+W), and between cycles the keys
//   F8     erase "5471ERRO.TXT"            (message first; timer untouched)
//   F9     erase the sent-articles ledger  (AS5471.DBF/.NTX, AS3X.DBF/.NTX; timer untouched)
//          A file that stays (held by another station, no right to erase it) is said in the
//          activity log with the reason, " nie skasowano pliku AS5471.DBF - plik w użyciu", and
//          F9 stops there: the rejected articles never go while the ledger stays.
//   Alt+P  register list editor            Alt+E  error log viewer   Alt+W  resend refused
//   Esc    clear the screen and end
// The per-register work is one register's turn (register_cycle.h); the status file
// (status_file.h) is rewritten after each turn and at the end of each cycle.
//
// The 20 seconds are measured on the monotonic clock, so the cycles go on across midnight (a time
// of day falls back to 0 there).
#pragma once

#include "app/link.h"

namespace rd {

inline constexpr double kCyclePeriod = 20.0;  // seconds from the end of the last cycle
inline constexpr double kKeySlice = 0.1;      // longest wait for a key in one pass

// True when more than 20 seconds have passed since the end of the last cycle.
bool cycle_due(Link& link);

// One cycle: INIT_DBF (false ends the program: ProgramExit{0} after OUT_NET), the walk over the
// register table in record order, ZAMKNIECIE_ZB, and the end time set to now.
void run_cycle(Link& link);

// Acts on one key as the loop does. False for Esc (the screen is cleared first).
bool handle_key(Link& link, int key);

// One pass: a cycle when due, then a key wait of at most 0.1 s and its action. False on Esc.
bool poll_once(Link& link);
// From now on a window nobody closes gives up after link.window_idle_limit, as Esc would close it,
// and the activity log says so: the link goes on. Until then the service manager hears that the
// program is alive.
void close_idle_windows(Link& link);

// Runs passes until Esc or a stop request. The status file is written first and the service
// manager told the program is ready; each pass tells it the program is alive, and the end that
// it stops.
void polling_loop(Link& link);

}  // namespace rd
