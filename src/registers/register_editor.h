// The register list editor (Alt+P of the polling loop): the register table as a list of its
// numbers, descriptions, COM ports, speeds and warehouse codes, with the department legend and
// the help rows; F4 edits the highlighted row in place, F9 makes the system forget what was sent
// to that register, Enter and Esc close it.
//
// Screen:
//   ROW     CONTENT
//   0       " Wybor kas, parametry" over the whole row, bright white on red (black on white on a
//           monochrome console)
//   2-14    the list, columns 0-47: headings, "┬─" separator, ten data rows, "┴─" separator
//   9-18    the department legend at column 60 (department_legend.h)
//   16..22  help texts on the even rows
//   24      "F4 - Edycja" at column 0, "Esc - Wyjscie" at column 67 (keys in bright white)
//
// The register table is held exclusively while the editor is open and closed when it ends, so
// other stations' cycles are never kept out of it between cycles. When another station holds it
// (its cycle is running) the operator is told so in the message window and nothing is shown or
// edited; the command can simply be repeated.
#pragma once

#include "core/context.h"

namespace rd {

inline constexpr const char* kRegisterTable = "rd5471";
// Shown when the register table cannot be opened exclusively.
inline constexpr const char* kRegistersBusyText = "Plik rd5471.dbf zajety - sprobuj pozniej";
// How long that message stays (a key ends it early and is consumed), in seconds.
inline constexpr double kRegistersBusySeconds = 3;

// Runs the editor until Enter or Esc. On return the current-register variables hold the row the
// editor closed on (Esc: the row that was current when the list was first shown), the register
// table is closed, the caller's work area is selected again, the cursor is hidden, the default
// colours are set. Alt+K does nothing in the list; in the edit form it runs what it is bound to
// (the calculator, which starts from the numeric field being edited). Always true.
bool PAR_KORTO(Context& ctx);

}  // namespace rd
