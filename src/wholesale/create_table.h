// TWORZ: creates a table from a table definition string, through a scratch structure table.
//
// Table definition string: items separated by commas, nothing else:
//   <file name without extension, path allowed>, then per field <name>,<type>,<length>,<decimals>
// Blanks around any item are allowed; names are stored upper case and trimmed. The last field's
// decimals are the last item (no trailing comma). Example:
//   "AS3X,PKASA     ,C, 2,  0,KOD13     ,C,13,  0,TEKST     ,C,100,  0,LICZNIK   ,N, 5,  0"
#pragma once

#include <string_view>
#include <vector>

#include "core/context.h"
#include "tables/table.h"

namespace rd {

// Creates the table named by `definition` (an existing table of that name is erased first, whatever
// its structure) with the fields in the written order, and leaves it closed. The scratch table
// "strukt" + STR2(station) (the seconds of the time when station is 0) is made in the first free
// work area from 88 to 98 and erased again; a leftover scratch file that cannot be erased moves
// the name on to the next number. `flag` is accepted and not read.
// Returns false, after the message "Plik strukt.dbf niedostepny", when the scratch table cannot
// be opened within 5 s; false without a message when areas 88-98 are all taken.
// Restores the caller's current work area, but may close the table it held (when a file had to
// be erased).
bool TWORZ(Context& ctx, std::string_view definition, bool flag = true, int station = 0);

// The fields of a field list ("name,type,length,decimals,..." without the file name).
std::vector<tables::FieldDef> parse_field_list(std::string_view list);

}  // namespace rd
