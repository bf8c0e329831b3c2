// rd5471-dbcheck reconcile DIR [--from DATE] [--to DATE] [--register NN]
//
// In the program's working directory DIR: every sales line of the readout archive (days from
// --from to --to, "yyyy-mm-dd" or "dd.mm.yyyy"; one register with --register) accounted for
// against the sales documents and what the program named (error log, side copies). Prints per
// register and day the lines handed over, posted and named, and each line that is neither, in
// both, or posted twice, with the archive file and time it came from; then one summary line.
// Exit 0 when every line is accounted for once, 1 otherwise, 2 for bad arguments. Read-only.
#pragma once

#include "index_commands.h"

namespace rd::dbcheck {

int reconcile_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr Command kReconcileCommands[] = {
    {"reconcile", "reconcile DIR [--from DATE] [--to DATE] [--register NN]", reconcile_command},
};

}  // namespace rd::dbcheck
