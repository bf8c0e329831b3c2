// The department legend of the register list editor: which department each VAT group's articles
// go to on the register, from the VAT-group settings J_PTUA .. J_PTUF and J_PTUZ.
//
//   ROW  TEXT (column 60)
//   9    "DZIALY"
//   10   "-------"
//   11   J_PTUA + " - 01"            always listed
//   12.. J_PTUB + " - 02" .. J_PTUF + " - 06", J_PTUZ + " - 07"
// Of the entries from J_PTUB on, only the first whose setting is " 0" is listed; later " 0"
// entries are left out and the rows below close up. A setting missing from the settings file
// shows as a blank code ("   - 03"): the department exists, no VAT code is assigned to it.
#pragma once

#include <string>
#include <vector>

#include "platform/console/screen.h"
#include "tables/mem_file.h"

namespace rd {

inline constexpr int kLegendColumn = 60;
inline constexpr int kLegendTitleRow = 9;
inline constexpr int kLegendFirstEntryRow = 11;

// The entry lines of the legend, from row 11 down.
std::vector<std::string> department_legend(const tables::VariableStore& settings);

// Draws "DZIALY", the dashes and the entries in the default colour.
void draw_department_legend(platform::Screen& screen, const tables::VariableStore& settings);

}  // namespace rd
