// Start-up: the global variables and settings, the work sub-directory, the exchange files, the
// settings file, receive-only mode, the register table (created and seeded when missing) and the
// main screen. The polling loop (polling_loop.h) follows it.
#pragma once

#include "app/link.h"

namespace rd {

inline constexpr const char* kRegisterTableSpec =
    "rd5471,PKASA      ,C, 2,  0,POPIS      ,C,26,  0,PPREDKOSC  ,N, 5,  0,PPORT      ,N, 2,  "
    "0,PSKOK      ,C, 1,  0,PMASTER    ,C, 2,  0,PSLAVE     ,C, 2,  0,POD        ,C,13,  "
    "0,PDO        ,C,13,  0,PMAG       ,C, 4,  0,PIL_PROB   ,N, 1,  0,PPOL_ZN    ,N, 1,  "
    "0,PTYP_KASY  ,C, 1,  0";

// The sales-read request the upload file holds after start-up (12 bytes).
inline constexpr const char* kSalesReadRequestFile = "S;U;2; ; ;\r\n";

// Runs start-up steps 1 to 9 (everything before the polling loop). Table errors go through the
// general error handler (install it first).
void start_up(Link& link);

// Makes the current row of the register table (current work area) the current register:
// NR_KASY, OPIS, PORT, PREDKOSC and PS_MAG (load_current_register).
void take_current_register(Context& ctx);

// Names the register-table rows the cycle does not serve (registers/register_check.h) in the
// activity log and the error log; the table is opened for it when it is not open, and closed again.
void name_unserved_registers(Link& link);

// Empties the type-ahead: the keyboard's queue and the keys already waiting at the key source.
// The last key read is left as it was.
void empty_keyboard(platform::Keyboard& keyboard);

// Sets the end of the last cycle to now (on the monotonic clock).
void mark_cycle_end(Link& link);

}  // namespace rd
