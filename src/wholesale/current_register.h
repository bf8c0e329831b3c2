// The current register: the register-table row being served, copied into the current-register
// variables NR_KASY, OPIS, PORT, PREDKOSC and PS_MAG. Start-up, the polling cycle, the resend of
// refused articles and the register list editor all load it here.
#pragma once

#include "core/context.h"
#include "tables/table.h"

namespace rd {

// Makes the current row of `registers` the current register: NR_KASY := PKASA, OPIS := POPIS,
// PORT := PPORT, PREDKOSC := PPREDKOSC, PS_MAG := PMAG. A table of the older layout without PMAG
// serves every warehouse: PS_MAG := kAllWarehouses.
// REQUIRES: `registers` is on a record.
void load_current_register(Context& ctx, tables::Table& registers);

}  // namespace rd
