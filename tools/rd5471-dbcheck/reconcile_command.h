// rd5471-dbcheck reconcile DIR [--from DATE] [--to DATE] [--register NN]
//
// In the program's working directory DIR (where "firma.dbf" is): every sales line of the readout
// archive (days from --from to --to, "yyyy-mm-dd" or "dd.mm.yyyy"; one register with --register)
// accounted for against the sales documents, what the program named (error log, side copies),
// what it keeps for a later cycle, and what its next start takes over (the posting journal and
// the sales file a stop left). Prints per register and day the lines read, posted, waiting for
// the program and to be entered by hand, each line not posted with what a person needs to enter
// it, and each fault (neither, in both, posted twice, a day the archive could not keep); then a
// summary and a verdict, in Polish, in the console's encoding. Exit 0 only when every line was
// posted, 1 when any is waiting, to be entered by hand or a fault, or no readout was found, 2
// when the reconciliation cannot be done (bad arguments, no database root, a register not
// served). Read-only.
#pragma once

#include "index_commands.h"

namespace rd::dbcheck {

int reconcile_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr Command kReconcileCommands[] = {
    {"reconcile", "reconcile DIR [--from DATE] [--to DATE] [--register NN]", reconcile_command},
};

}  // namespace rd::dbcheck
