// rd5471-dbcheck status DIR [--json]
//
// Reads the status file "5471stat.json" that the program keeps in its working directory DIR and
// prints a summary line, then one line per register it serves (Polish, UTF-8); with --json the
// file's content instead. Exits as monitoring checks expect:
//   0  every register was read within three cycle times and no sale waits or was named today
//   1  a sale waits or was named in the error log today, or a register was read less recently
//   2  no readable status file, the last cycle ended more than five minutes ago, the program is
//      not running (told only on the machine it runs on), or a register was not read for ten
//      minutes
// Read-only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "index_commands.h"

namespace rd::dbcheck {

int status_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr Command kStatusCommands[] = {
    {"status", "status DIR [--json]", status_command},
};

}  // namespace rd::dbcheck
