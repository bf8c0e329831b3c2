// Loading the current register from a register-table row.
#include "wholesale/current_register.h"

#include <string>

namespace rd {

void load_current_register(Context& ctx, tables::Table& registers) {
  ctx.NR_KASY = registers.get_string("PKASA");
  ctx.OPIS = registers.get_string("POPIS");
  ctx.PORT = registers.get_number("PPORT").to_double();
  ctx.PREDKOSC = registers.get_number("PPREDKOSC").to_double();
  ctx.PS_MAG =
      registers.has_field("PMAG") ? registers.get_string("PMAG") : std::string(kAllWarehouses);
}

}  // namespace rd
